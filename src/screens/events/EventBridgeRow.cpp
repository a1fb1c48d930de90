/*
 * Turns the bridge state of a DJ program into what a form row shows. bridgeStatusOf() picks the
 * status by program key, bridgeStatusRow() chooses symbol and colour for it, and
 * bridgeStatusText() supplies the localized wording. The functions keep no state.
 */
#include "EventBridgeRow.h"

#include "model/LocalizedString.h"

namespace jukora::events {

std::optional<live::BridgeStatus> bridgeStatusOf(const live::DJSoftwareManagerApi &dj, const QString &key)
{
    // Keys match exactly, case included; a program without a bridge here, such as "spotify", gives
    // no status rather than a default one.
    if (key == QLatin1String("rekordbox"))
        return dj.rekordboxBridgeStatus();
    if (key == QLatin1String("serato"))
        return dj.seratoBridgeStatus();
    if (key == QLatin1String("virtualdj"))
        return dj.virtualDJBridgeStatus();
    return std::nullopt;
}

QString bridgeStatusText(const live::BridgeStatus &status)
{
    using Kind = live::BridgeStatus::Kind;
    switch (status.kind) {
    case Kind::connected:
        return localizedString(QStringLiteral("event_bridge_connected")).arg(status.detailText());
    case Kind::notConfigured:
        return localizedString(QStringLiteral("event_bridge_not_configured"));
    case Kind::autoDetected:
        return localizedString(QStringLiteral("event_bridge_auto_detected"));
    case Kind::configured:
        return localizedString(QStringLiteral("event_bridge_configured"));
    case Kind::accessDenied:
        return localizedString(QStringLiteral("event_bridge_access_denied"));
    case Kind::unreachable:
        return localizedString(QStringLiteral("event_bridge_unreachable"));
    case Kind::dbAccessFailed:
        // When the status names where the database is missing, its own text is more precise than
        // the general message.
        if (!status.missingDatabaseIn.isEmpty())
            return status.displayText();
        return localizedString(QStringLiteral("event_bridge_db_access_failed"));
    }
    // Reached only by a value outside the listed kinds; the switch has no default, so a compiler
    // can warn when a new kind is left out.
    return QString();
}

QVariantMap bridgeStatusRow(const live::BridgeStatus &status)
{
    using Kind = live::BridgeStatus::Kind;
    // The grey dashed circle is preset and stays for notConfigured; the other kinds replace both
    // values.
    QString symbol = QStringLiteral("circle.dashed");
    QString color = QStringLiteral("#6C6C70");
    switch (status.kind) {
    case Kind::connected:
        symbol = QStringLiteral("checkmark.circle.fill");
        color = QStringLiteral("#34C759");
        break;
    case Kind::notConfigured:
        break;
    case Kind::autoDetected:
    case Kind::configured:
        symbol = QStringLiteral("circle.fill");
        color = QStringLiteral("#007AFF");
        break;
    case Kind::accessDenied:
    case Kind::unreachable:
    case Kind::dbAccessFailed:
        symbol = QStringLiteral("exclamationmark.circle.fill");
        color = QStringLiteral("#FF3B30");
        break;
    }
    return {{QStringLiteral("symbol"), symbol},
            {QStringLiteral("color"), color},
            {QStringLiteral("text"), bridgeStatusText(status)}};
}

} // namespace jukora::events
