#pragma once

#include "promotions/ContestService.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace jukora::contests {

// The contest service the contests screen is handed, named in its layouts
// (`required property ContestService service`). The application makes it.
struct ContestServiceType {
    Q_GADGET
    QML_FOREIGN(jukora::contests::ContestService)
    QML_NAMED_ELEMENT(ContestService)
    QML_UNCREATABLE("The application hands in its contest service.")
};

} // namespace jukora::contests
