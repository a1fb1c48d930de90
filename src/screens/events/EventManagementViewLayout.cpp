// The values the events screen's layout binds to, derived from its state,
// and the row actions by event id.

#include "EventBridgeRow.h"
#include "EventManagementView.h"

#include "model/HexColor.h"
#include "model/LocalizedString.h"

namespace jukora::events {

// Builds the rows in the order of m_savedEvents, one map for each event. rowEntry does no lookups
// of its own, so the flags and the start label are worked out here first and handed in.
QList<QVariantMap> EventManagementView::rowEntries() const
{
    QList<QVariantMap> out;
    // Read once before the loop, so that the starts of all rows are judged against the same
    // instant.
    const QDateTime moment = now();
    for (const SavedEvent &event : m_savedEvents)
        out.append(rowEntry(event, rowFlags(event), startLabel(event.startsAt, moment)));
    return out;
}

// Lists the events that are live next to the active one. With A active and live, B live and C not,
// the result is one row for B, whose text names B first and then A, and whose action names B. If
// the active event is not in m_savedEvents or is not live, the list is empty, even when others are
// live.
QVariantList EventManagementView::alsoLive() const
{
    QVariantList out;
    const std::optional<SavedEvent> active = shownEventWithId(activeEventId());
    if (!active || !shownLive(active->id))
        return out;
    for (const SavedEvent &event : m_savedEvents) {
        if (event.id != active->id && shownLive(event.id))
            out.append(QVariantMap {
                {QStringLiteral("id"), event.id},
                {QStringLiteral("text"),
                 localizedString(QStringLiteral("event_both_live")).arg(event.eventName, active->eventName)},
                {QStringLiteral("action"),
                 localizedString(QStringLiteral("event_take_offline")).arg(event.eventName)}});
    }
    return out;
}

// Counts the same list that rowEntries() walks, so the number agrees with the rows.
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


// A complete form is not enough: creating is also held back while a connection is being made.
bool EventManagementView::canCreate() const
{
    return m_newForm->isComplete() && !m_isConnecting;
}

// Counts by an exact, case-sensitive match on the track's source, walking all cached tracks on
// each call. A result of 0 can mean no tracks from that program or a view that is not ready yet.
int EventManagementView::libraryTrackCount(const QString &software) const
{
    // Must come before the loop, which dereferences m_session.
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
    // The first of each pair is the name shown, the second the value compared with Track::source.
    // The match is case-sensitive, so changing the second to "Serato" would miss tracks stored as
    // "serato".
    static const std::pair<const char *, const char *> programs[] = {
        {"Rekordbox", "rekordbox"}, {"Serato", "serato"}, {"VirtualDJ", "virtualdj"}};
    QVariantList out;
    for (const auto &[name, value] : programs) {
        const int n = libraryTrackCount(QString::fromLatin1(value));
        // Zero gets a wording of its own instead of a counted one: with 3 tracks the label holds
        // the count text for 3 in its brackets, with none the event_no_tracks text.
        const QString count = n >= 1 ? localizedCount(QStringLiteral("settings_track_count"), n) : localizedString(QStringLiteral("event_no_tracks"));
        out.append(QVariantMap {{QStringLiteral("label"), QString::fromLatin1(name) + QStringLiteral(" (") + count + QLatin1Char(')')},
                                {QStringLiteral("value"), QString::fromLatin1(value)}});
    }
    return out;
}

// An empty result means there is nothing to warn about, which includes the case where no program
// is chosen yet.
QString EventManagementView::noTracksWarning(const QString &software) const
{
    if (software.isEmpty() || libraryTrackCount(software) > 0)
        return QString();
    return localizedString(QStringLiteral("event_no_tracks_warning")).arg(software);
}

bool EventManagementView::canSaveEdit() const
{
    return m_editForm->isComplete() && !m_isConnecting;
}

// True when the event being edited is also the active one and the session is signed in. The order
// of the checks matters: ready() guards m_session, and the target is tested before its id is read.
bool EventManagementView::showFlowTest() const
{
    return ready() && m_editForm->target() && m_editForm->target()->id == activeEventId() && m_session->isAuthenticated();
}

// Finds the active event's vote-only setting in steps: first m_savedEvents, then
// savedEventWithId(), and at last the default preferences, so there is an answer even with no
// active event.
bool EventManagementView::flowTestVoteOnly() const
{
    const QString id = activeEventId();
    if (id.isEmpty())
        return EventPreferences::defaults().voteOnlyMode;
    for (const SavedEvent &e : m_savedEvents) {
        if (e.id == id)
            return e.effectivePreferences().voteOnlyMode;
    }
    // Reached when the active id is not among m_savedEvents.
    const std::optional<SavedEvent> saved = savedEventWithId(id);
    return saved ? saved->effectivePreferences().voteOnlyMode : EventPreferences::defaults().voteOnlyMode;
}

// The view gets a row in each case: when it is not ready, or no status is found, a default
// BridgeStatus stands in. m_deck is not touched until ready() holds.
QVariantMap EventManagementView::editBridge() const
{
    // A program without a bridge here (a streaming service) counts as not configured.
    const auto status = ready() ? bridgeStatusOf(m_deck->djManager(), m_editForm->activeDjSoftware()) : std::nullopt;
    return bridgeStatusRow(status.value_or(live::BridgeStatus {}));
}

// Asks whether a playlist status exists, not what it says.
bool EventManagementView::showNoPlaylistRow() const
{
    return ready() && m_deck->djManager().playlistStatus().has_value();
}

// The selection lives in the edit form as ids and is matched against the available libraries here.
// A selected id whose library is not available gets no row.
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

// The form is updated even without a target. With one, the change is also passed to setVoteOnly at
// once, without waiting for the edit to be saved.
void EventManagementView::setEditVoteOnly(bool on)
{
    m_editForm->setVoteOnlyMode(on);
    if (m_editForm->target())
        setVoteOnly(*m_editForm->target(), on);
}

// Searches m_savedEvents alone and returns a copy, so changing the result does not change the
// list.
std::optional<SavedEvent> EventManagementView::shownEventWithId(const QString &id) const
{
    for (const SavedEvent &e : m_savedEvents) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

} // namespace jukora::events
