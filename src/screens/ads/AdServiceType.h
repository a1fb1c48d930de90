#pragma once

#include "promotions/AdService.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace jukora::ads {

// The ad service the ad manager is handed, named in its layout
// (`required property AdService adService`). The application makes it.
struct AdServiceType {
    Q_GADGET
    QML_FOREIGN(jukora::ads::AdService)
    QML_NAMED_ELEMENT(AdService)
    QML_UNCREATABLE("The application hands in its ad service.")
};

} // namespace jukora::ads
