#pragma once

// The edit form's row for the bridge of the chosen DJ program.

#include "live/DJSoftwareManagerApi.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace jukora::events {

QString bridgeStatusText(const live::BridgeStatus &status);
// The bridge of a DJ program key ("rekordbox", "serato", "virtualdj"); nothing for any other key.
std::optional<live::BridgeStatus> bridgeStatusOf(const live::DJSoftwareManagerApi &dj, const QString &key);
// {symbol, color, text} of the status.
QVariantMap bridgeStatusRow(const live::BridgeStatus &status);

} // namespace jukora::events
