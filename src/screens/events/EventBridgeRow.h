#pragma once

// The edit form's row for the bridge of the chosen DJ program.

#include "live/DJSoftwareManagerApi.h"

#include <QString>
#include <QVariantMap>

namespace jukora::events {

QString bridgeStatusText(const live::BridgeStatus &status);
// {symbol, color, text} of the status.
QVariantMap bridgeStatusRow(const live::BridgeStatus &status);

} // namespace jukora::events
