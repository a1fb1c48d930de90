#pragma once

#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace jukora::settings {

// The streaming services the settings screen is handed, named in its layout
// (`required property SpotifyService spotify`). The application makes them.
struct StreamingSecretsType {
    Q_GADGET
    QML_FOREIGN(jukora::matching::StreamingSecrets)
    QML_NAMED_ELEMENT(StreamingSecrets)
    QML_UNCREATABLE("The application keeps the one streaming secrets store.")
};

struct SpotifyServiceType {
    Q_GADGET
    QML_FOREIGN(jukora::matching::SpotifyService)
    QML_NAMED_ELEMENT(SpotifyService)
    QML_UNCREATABLE("The application hands in its Spotify client.")
};

} // namespace jukora::settings
