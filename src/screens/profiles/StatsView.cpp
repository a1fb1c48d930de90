/*
 * Turns the loaded event statistics and the live stores into the values the statistics screen
 * binds to. Getters compute on each read from m_allEventStats and the handed-in objects, so state
 * changes have to be followed by the matching signal. reloadStats starts a numbered load,
 * loadStats stores its result or a fallback entry, and a list change arriving meanwhile is
 * remembered for one further load. The export runs in two steps: exportStatsCSV freezes text and
 * name, then writeExport puts that text on disk.
 */
#include "StatsView.h"
#include "ui/HandedIn.h"

#include "ProfilesCalls.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "model/SettingsStore.h"

#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "model/LocalizedString.h"
#include "ui/SaveFile.h"

#include <QColor>
#include <QFileInfo>

namespace jukora::profiles {

using webservice::ApiResult;

StatsView::StatsView(QObject *parent)
    : QObject(parent)
{
}

StatsView::~StatsView() = default;

ProfilesCalls *StatsView::api()
{
    // Only the figures' load needs them: it ends with "not available".
    return ui::handedIn(m_api, this, "profilesCalls", [this](const QString &text) {
        // Ends the busy state here because loadStats returns early on a null result and would
        // otherwise leave isLoading true.
        m_loadError = text;
        m_isLoading = false;
        Q_EMIT loadChanged();
    });
}

SettingsStore *StatsView::settings() const
{
    return m_settings.get();
}

live::EventSession *StatsView::session() const
{
    return m_session.get();
}

live::RequestStore *StatsView::requestStore() const
{
    return m_requestStore.get();
}

live::MessageStore *StatsView::messageStore() const
{
    return m_messageStore.get();
}

void StatsView::setSettings(SettingsStore *settings)
{
    // A false result from reset ends the setter before it connects or emits; the other setters
    // follow the same pattern.
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &StatsView::liveChanged);
    Q_EMIT settingsChanged();
    Q_EMIT liveChanged();
}

void StatsView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    m_session.connect(&live::EventSession::guestCountChanged, &StatsView::liveChanged);
    Q_EMIT sessionChanged();
    Q_EMIT liveChanged();
}

void StatsView::setRequestStore(live::RequestStore *requestStore)
{
    if (!m_requestStore.reset(requestStore))
        return;
    // Goes through liveListsChanged rather than straight to the signal, since a changed request
    // list also calls for fresh figures from the service.
    m_requestStore.connect(&live::RequestStore::requestsChanged, &StatsView::liveListsChanged);
    Q_EMIT requestStoreChanged();
    Q_EMIT liveChanged();
}

void StatsView::setMessageStore(live::MessageStore *messageStore)
{
    if (!m_messageStore.reset(messageStore))
        return;
    m_messageStore.connect(&live::MessageStore::messagesChanged, &StatsView::liveListsChanged);
    Q_EMIT messageStoreChanged();
    Q_EMIT liveChanged();
}

// Five tiles take their value from the loaded totals; the online guests and the unread count in
// the messages subtitle are live. Without a session or message store those two read 0.
QVariantList StatsView::tiles() const
{
    const StatsTotals t = totals();
    const qint64 unread = m_messageStore ? m_messageStore->unreadCount() : 0;
    const qint64 online = m_session ? m_session->guestCount() : 0;
    const QString allEvents = localizedString(QStringLiteral("stats_all_events"));
    const auto text = [](const char *key) { return localizedString(QString::fromLatin1(key)); };
    const auto number = [](qint64 n) { return QString::number(n); };
    const QList<StatDetailCard> cards {
        {text("stats_requests_total"), number(t.requests()), text("stats_pending_count").arg(t.pending),
         QStringLiteral("music.note.list"), QStringLiteral("blue")},
        {text("stats_votes_total"), number(t.votes), text("stats_votes_subtitle"), QStringLiteral("hand.thumbsup"),
         QStringLiteral("orange")},
        {text("nav_messages"), number(t.messages), text("stats_unread_count").arg(unread), QStringLiteral("message"),
         QStringLiteral("green")},
        {text("stats_unique_guests"), number(t.uniqueGuests), allEvents, QStringLiteral("person.2"),
         QStringLiteral("purple")},
        {text("stats_guests_online"), number(online), text("stats_active_event"), QStringLiteral("wifi"),
         QStringLiteral("teal")},
        {text("status_played"), number(t.played), allEvents, QStringLiteral("play.circle"), QStringLiteral("pink")},
    };
    QVariantList out;
    for (const StatDetailCard &card : cards)
        out.append(card.toMap());
    return out;
}

QVariantMap StatsView::statusCounts() const
{
    const StatsTotals t = totals();
    return {{QStringLiteral("pending"), t.pending},
            {QStringLiteral("confirmed"), t.confirmed},
            {QStringLiteral("played"), t.played},
            {QStringLiteral("declined"), t.declined},
            {QStringLiteral("total"), t.requests()}};
}

QVariantList StatsView::barWidths(double offeredWidth) const
{
    // With 2 pending, 1 confirmed, 1 played and 0 declined, a width of 200 gives 100, 50, 50 and
    // 0.
    const std::array<double, 4> w = RequestStatusBar(totals().asEventStats()).widths(offeredWidth);
    return {w[0], w[1], w[2], w[3]};
}

QVariantList StatsView::eventRows() const
{
    if (!showEventsTable())
        return {};
    const QString active = m_settings ? m_settings->current().activeEventId : QString();
    QVariantList out;
    for (const SingleEventStats &e : m_allEventStats)
        out.append(EventStatRow(e, e.eventId == active).toRow());
    return out;
}

QVariantList StatsView::topRequests() const
{
    if (!m_requestStore)
        return {};
    QVariantList out;
    int rank = 0;
    // The rank is the position in the sorted list, so ties still get different ranks: votes of 7,
    // 7 and 3 become ranks 1, 2 and 3.
    for (const MusicRequest &r : requestsByVotes(m_requestStore->requests(), kTopCount)) {
        out.append(QVariantMap {
            {QStringLiteral("rank"), ++rank},
            {QStringLiteral("title"), r.title},
            {QStringLiteral("artist"), r.artist},
            {QStringLiteral("voteCount"), r.voteCount},
            {QStringLiteral("status"), toWire(r.status)},
            {QStringLiteral("statusText"), StatusBadge(r.status).text()},
            {QStringLiteral("statusColor"), StatusBadge(r.status).colorName()},
        });
    }
    return out;
}

void StatsView::liveListsChanged()
{
    Q_EMIT liveChanged();
    // Before the screen's first load there is nothing to bring up to date.
    if (m_loadGeneration == 0)
        return;
    // Calling reloadStats during a load would raise the generation and discard the running reply,
    // so a steady flow of changes could keep any load from landing. Setting a flag instead folds
    // three changes during one load into a single further load.
    if (m_isLoading)
        m_reloadAfterLoad = true;
    else
        reloadStats();
}

void StatsView::reloadStats()
{
    // Cleared before the load starts; left set, it would make the end of every load start another
    // one without end.
    m_reloadAfterLoad = false;
    m_isLoading = true;
    m_loadError.clear();
    Q_EMIT loadChanged();
    // The coroutine keeps its own copy of the number, so a later call makes the earlier load
    // recognisable as outdated.
    loadStats(++m_loadGeneration);
}

QCoro::Task<> StatsView::loadStats(quint64 generation)
{
    // The view can be destroyed while the reply is awaited, and this pointer then turns null.
    QPointer<StatsView> self(this);
    ProfilesCalls *calls = api();
    if (!calls)
        co_return;
    const ApiResult<QList<SingleEventStats>> loaded = co_await calls->fetchDJStats();
    // The null check has to come first, because m_loadGeneration is itself a member of the view.
    if (!self || generation != m_loadGeneration)
        co_return;
    if (loaded) {
        m_allEventStats = *loaded;
    } else {
        m_loadError = localizedString(QStringLiteral("stats_only_active_event")).arg(loaded.failure().localizedDescription());
        const QString activeId = m_settings ? m_settings->current().activeEventId : QString();
        const QString name = m_session && m_session->event() ? m_session->event()->eventName : QString();
        const EventStats stats = m_session ? m_session->stats() : EventStats();
        // The fallback replaces the whole list with one entry, so showEventsTable turns false and
        // the totals, bar and export work from the live counters.
        m_allEventStats = {fallbackStatsEntry(activeId, name, stats, m_session ? m_session->guestCount() : 0)};
    }
    m_isLoading = false;
    m_hasFigures = true;
    Q_EMIT loadChanged();
    // Tiles and event rows also derive from the loaded list but notify through liveChanged, so
    // loadChanged alone would leave them stale.
    Q_EMIT liveChanged();
    // The lists changed while this load ran: its figures may predate them.
    if (m_reloadAfterLoad)
        reloadStats();
}

QString StatsView::csvText() const
{
    // Passes the full request list, not just the top ten; without a request store the list is
    // empty.
    return statsCsv(m_allEventStats, m_requestStore ? m_requestStore->requests() : QList<MusicRequest>());
}

void StatsView::exportStatsCSV()
{
    // Text and proposed name are taken together, so a load that lands while the dialog is open
    // does not alter what gets written.
    m_pendingExport = csvText();
    // Named after the active event and today, the day of the figures.
    const QString name = m_session && m_session->event() ? m_session->event()->eventName : QString();
    m_pendingExportName = ui::proposedSaveName(ui::SavedThing::statistics, name, QDate::currentDate());
    Q_EMIT exportChanged();
}

bool StatsView::writeExport(const QUrl &file)
{
    const ui::SaveTarget target = ui::resolveSaveTarget(file, QUrl(), QStringLiteral("csv"), exportFileName());
    QString error = target.error;
    // Writing is attempted only for a resolved target; otherwise error keeps the text that
    // resolveSaveTarget gave.
    const bool ok = target.ok() && ui::writeSaveTarget(target.path, m_pendingExport.toUtf8(), &error);
    m_exportError = ok ? QString() : localizedString(QStringLiteral("stats_export_failed")).arg(error);
    m_exportConfirmation =
        ok ? ui::savedWhereText(target.path) : QString();
    Q_EMIT exportChanged();
    return ok;
}

} // namespace jukora::profiles

#include "moc_StatsView.cpp"
