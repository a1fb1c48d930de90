#pragma once

#include "live/AppStore.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace jukora::app {

// The live store as the shell's layouts name it (`required property AppStore
// store`). Only the shell sees it; each screen is handed the objects it uses.
struct AppStoreType {
    Q_GADGET
    QML_FOREIGN(jukora::live::AppStore)
    QML_NAMED_ELEMENT(AppStore)
    QML_UNCREATABLE("The application creates the one live store.")
};

} // namespace jukora::app
