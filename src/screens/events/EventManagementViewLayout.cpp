// The values the events screen's layout binds to, derived from its state,
// and the row actions by event id.

#include "EventManagementView.h"

#include "model/HexColor.h"
#include "model/LocalizedString.h"
#include "platform/QRCodeImage.h"
#include "ui/SaveFile.h"

#include <QUrl>

namespace jukora::events {

QList<QVariantMap> EventManagementView::rowEntries() const
{
    QList<QVariantMap> out;
    const QDateTime moment = now();
    for (const SavedEvent &event : m_savedEvents) {
        const RowFlags flags = rowFlags(event);
        const std::optional<StartLabel> start = startLabel(event.startsAt, moment);
        out.append(QVariantMap {{QStringLiteral("id"), event.id},
                                {QStringLiteral("eventName"), event.eventName},
                                {QStringLiteral("djName"), event.djName},
                                {QStringLiteral("isOnline"), flags.isOnline},
                                {QStringLiteral("isActive"), flags.isActive},
                                {QStringLiteral("isVoteOnly"), flags.isVoteOnly},
                                {QStringLiteral("hasConfirmedRequests"), flags.hasConfirmedRequests},
                                {QStringLiteral("hasNewRequests"), flags.hasNewRequests},
                                {QStringLiteral("hasStart"), start.has_value()},
                                {QStringLiteral("startText"), start ? start->text : QString()},
                                {QStringLiteral("startIsFuture"), start && start->isFuture}});
    }
    return out;
}

QString EventManagementView::countText() const
{
    return localizedCount(QStringLiteral("event_count"), m_savedEvents.size());
}

QVariantList EventManagementView::profiles() const
{
    QVariantList out;
    for (const DJProfileEntry &p : m_availableProfiles) {
        out.append(QVariantMap {{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.profileName},
                                {QStringLiteral("logoUrl"), p.logoUrl}});
    }
    return out;
}


bool EventManagementView::canCreate() const
{
    return m_newForm->isComplete() && !m_isConnecting;
}

int EventManagementView::libraryTrackCount(const QString &software) const
{
    if (!ready())
        return 0;
    int count = 0;
    for (const Track &track : m_session->cachedTracks()) {
        if (track.source == software)
            ++count;
    }
    return count;
}

QVariantList EventManagementView::djSoftwareOptions() const
{
    static const std::pair<const char *, const char *> programs[] = {
        {"Rekordbox", "rekordbox"}, {"Serato", "serato"}, {"VirtualDJ", "virtualdj"}};
    QVariantList out;
    for (const auto &[name, value] : programs) {
        const int n = libraryTrackCount(QString::fromLatin1(value));
        const QString count = n >= 1 ? localizedCount(QStringLiteral("settings_track_count"), n) : localizedString(QStringLiteral("event_no_tracks"));
        out.append(QVariantMap {{QStringLiteral("label"), QString::fromLatin1(name) + QStringLiteral(" (") + count + QLatin1Char(')')},
                                {QStringLiteral("value"), QString::fromLatin1(value)}});
    }
    return out;
}

QString EventManagementView::noTracksWarning(const QString &software) const
{
    if (software.isEmpty() || libraryTrackCount(software) > 0)
        return QString();
    return localizedString(QStringLiteral("event_no_tracks_warning")).arg(software);
}

QString EventManagementView::deleteMessage() const
{
    return m_deleteTarget ? localizedString(QStringLiteral("event_delete_message")).arg(m_deleteTarget->eventName) : QString();
}

QString EventManagementView::qrImageSource() const
{
    return platform::pngDataUrl(m_qrImage);
}

bool EventManagementView::canSaveEdit() const
{
    return m_editForm->isComplete() && !m_isConnecting;
}

bool EventManagementView::showFlowTest() const
{
    return ready() && m_editForm->target() && m_editForm->target()->id == activeEventId() && m_session->isAuthenticated();
}

bool EventManagementView::flowTestVoteOnly() const
{
    const QString id = activeEventId();
    if (id.isEmpty())
        return EventPreferences::defaults().voteOnlyMode;
    for (const SavedEvent &e : m_savedEvents) {
        if (e.id == id)
            return e.effectivePreferences().voteOnlyMode;
    }
    const std::optional<SavedEvent> saved = savedEventWithId(id);
    return saved ? saved->effectivePreferences().voteOnlyMode : EventPreferences::defaults().voteOnlyMode;
}

QString EventManagementView::bridgeStatusText(const live::BridgeStatus &status)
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
        if (!status.missingDatabaseIn.isEmpty())
            return status.displayText();
        return localizedString(QStringLiteral("event_bridge_db_access_failed"));
    }
    return QString();
}

QVariantMap EventManagementView::editBridge() const
{
    using Kind = live::BridgeStatus::Kind;
    // A program without a bridge here (a streaming service) counts as not configured.
    const live::BridgeStatus status = djSoftwareBridgeStatus(m_editForm->activeDjSoftware()).value_or(live::BridgeStatus {});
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
    return {{QStringLiteral("symbol"), symbol}, {QStringLiteral("color"), color}, {QStringLiteral("text"), bridgeStatusText(status)}};
}

bool EventManagementView::showNoPlaylistRow() const
{
    return ready() && m_deck->djManager().playlistStatus().has_value();
}

QVariantList EventManagementView::editLibraryRows() const
{
    QVariantList out;
    for (const DJLibrary &l : m_availableLibraries) {
        out.append(QVariantMap {{QStringLiteral("id"), l.id},
                                {QStringLiteral("name"), l.name},
                                {QStringLiteral("trackCount"), l.trackCount},
                                {QStringLiteral("selected"), m_editForm->selectedLibraryIds().contains(l.id)}});
    }
    return out;
}

QColor EventManagementView::colorOf(const QString &hex) const
{
    return colorFromHex(hex);
}

QString EventManagementView::hexOf(const QColor &color) const
{
    return hexString(color);
}

void EventManagementView::goOnlineAt(const QString &id)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        startGoOnline(*e);
}

void EventManagementView::goOfflineAt(const QString &id)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        startGoOffline(*e);
}

void EventManagementView::editAt(const QString &id)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        beginEdit(*e);
}

void EventManagementView::qrAt(const QString &id)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        showQRCode(*e);
}

void EventManagementView::copyAt(const QString &id)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        beginCopy(*e);
}

void EventManagementView::deleteAt(const QString &id)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        requestDelete(*e);
}

void EventManagementView::exportAt(const QString &id)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        startExport(*e);
}

void EventManagementView::setVoteOnlyAt(const QString &id, bool on)
{
    if (const std::optional<SavedEvent> e = shownEventWithId(id))
        setVoteOnly(*e, on);
}

void EventManagementView::setEditVoteOnly(bool on)
{
    m_editForm->setVoteOnlyMode(on);
    if (m_editForm->target())
        setVoteOnly(*m_editForm->target(), on);
}

void EventManagementView::refreshQRCode()
{
    if (m_qrEvent) {
        const SavedEvent event = *m_qrEvent;
        const bool shown = m_showQRSheet;
        showQRCode(event);
        setShowQRSheet(shown);
    }
}

bool EventManagementView::saveQRCodeTo(const QUrl &file)
{
    const ui::SaveTarget target = ui::resolveSaveTarget(file, QUrl(), QStringLiteral("png"), suggestedQRFileName());
    if (!target.ok()) {
        m_qrSaved.clear();
        setQrError(target.error);
        return false;
    }
    return saveQRCode(target.path);
}

std::optional<SavedEvent> EventManagementView::shownEventWithId(const QString &id) const
{
    for (const SavedEvent &e : m_savedEvents) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

} // namespace jukora::events
