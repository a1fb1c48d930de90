/*
 * Drives the requests screen: the rows of the chosen status tab, the tab labels with their counts,
 * and the export of confirmed requests. Changes of the desk, its store, the session, the settings
 * or the tab go through refresh(), which rebuilds the rows and compares a new Shown snapshot with
 * the last. startExport() runs the export as a coroutine that keeps the ids that went over and
 * offers a reset; markExportedAsPlayed() then marks those ids played one after another.
 */
#include "RequestsView.h"

#include "ConsoleRules.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/RequestStore.h"

#include "live/ExportError.h"
#include "model/LocalizedString.h"

#include <QDebug>

#include <array>

#include <utility>
#include <variant>

namespace jukora::console {

namespace {

// Picker order: played comes before declined.
constexpr std::array kTabOrder {RequestStatus::pending, RequestStatus::confirmed, RequestStatus::played,
                                RequestStatus::declined};

// The key ends in the status's wire value, so changing a wire value also changes which string the
// tab looks up.
QString tabKey(RequestStatus status)
{
    return QStringLiteral("requests_tab_") + toWire(status);
}

} // namespace

RequestsView::RequestsView(QObject *parent)
    : QObject(parent)
    , m_rows(new RequestRowsModel(this))
{
    connect(m_rows, &RequestRowsModel::countChanged, this, &RequestsView::shownChanged);
}

RequestsView::~RequestsView() = default;

void RequestsView::setScheduler(live::Scheduler *scheduler)
{
    m_scheduler.set(scheduler);
}

live::Scheduler &RequestsView::scheduler()
{
    return m_scheduler.get();
}

void RequestsView::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    if (requests)
        m_requests.keep(connect(requests->requestStore(), &live::RequestStore::requestsChanged, this, &RequestsView::refresh));
    Q_EMIT requestsChanged();
    refresh();
}

void RequestsView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    Q_EMIT sessionChanged();
    refresh();
}

void RequestsView::setDeck(live::DeckHandOff *deck)
{
    if (!m_deck.reset(deck))
        return;
    // The deck buttons follow VirtualDJ's bridge; the manager's other changes
    // (now playing) leave the rows alone.
    if (deck)
        m_deck.keep(deck->djManager().connectChanged(this, [this] { refreshIfDeckChanged(); }));
    Q_EMIT deckChanged();
    refresh();
}

void RequestsView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &RequestsView::refresh);
    Q_EMIT settingsChanged();
    refresh();
}

const AppSettings &RequestsView::settingsInUse() const
{
    return m_settings ? m_settings->current() : AppSettings::defaults();
}

void RequestsView::refreshIfDeckChanged()
{
    // m_deckReady is the state the rows were last built with; only a flip of it is worth a
    // rebuild.
    if (m_deck && eventDeckReady(settingsInUse(), m_deck->djManager()) != m_deckReady)
        refresh();
}

void RequestsView::setSelectedTab(const QString &tab)
{
    RequestStatus status;
    // Text that is no known wire value leaves the tab as it is, and status is read only after
    // fromWire() succeeds.
    if (fromWire(tab, status))
        setSelectedStatus(status);
}

void RequestsView::setSelectedStatus(RequestStatus status)
{
    if (m_selectedTab == status)
        return;
    m_selectedTab = status;
    Q_EMIT selectedTabChanged();
    refresh();
}

QStringList RequestsView::tabs() const
{
    QStringList out;
    for (RequestStatus status : kTabOrder)
        out << toWire(status);
    return out;
}

QString RequestsView::emptyIcon() const
{
    switch (m_selectedTab) {
    case RequestStatus::pending:
        return QStringLiteral("clock");
    case RequestStatus::confirmed:
        return QStringLiteral("checkmark.circle");
    case RequestStatus::declined:
        return QStringLiteral("xmark.circle");
    case RequestStatus::played:
        return QStringLiteral("play.circle");
    }
    return QString();
}

QString RequestsView::emptyTitleKey() const
{
    return QStringLiteral("requests_empty_") + toWire(m_selectedTab);
}

QString RequestsView::emptyDescriptionKey() const
{
    return emptyTitleKey() + QStringLiteral("_desc");
}

QString RequestsView::djSoftwareName() const
{
    return djSoftwareDisplayName(m_shown.djSoftwareKey);
}

QList<MusicRequest> RequestsView::currentRequests() const
{
    if (!m_requests)
        return {};
    const live::RequestStore &requests = *m_requests->requestStore();
    switch (m_selectedTab) {
    case RequestStatus::pending:
        return requests.pendingRequests();
    case RequestStatus::confirmed:
        return requests.confirmedRequests();
    case RequestStatus::declined:
        return requests.declinedRequests();
    case RequestStatus::played:
        return requests.playedRequests();
    }
    return {};
}

void RequestsView::refresh()
{
    Shown now;
    if (m_requests) {
        // One pass for the four counts.
        std::array<int, 4> counts {};
        // The status value is the index into the array, so it must stay within 0 to 3; a fifth
        // status needs a larger array. Three pending requests and one played give the labels 3, 0,
        // 1 and 0 in picker order.
        for (const MusicRequest &request : m_requests->requestStore()->requests())
            ++counts[std::size_t(request.status)];
        for (RequestStatus status : kTabOrder) {
            now.tabLabels << localizedString(tabKey(status)) + QStringLiteral(" (")
                    + QString::number(counts[std::size_t(status)]) + QStringLiteral(")");
        }
        now.confirmedCount = counts[std::size_t(RequestStatus::confirmed)];
        const EventPreferences preferences = activeEventPreferences(settingsInUse());
        now.djSoftwareKey = preferences.activeDjSoftware.value_or(QString());
        now.eventName = preferences.eventName;
    }
    // The rows come first because isEmpty reads the count of the model they fill.
    rebuildRows();
    now.isEmpty = m_rows->count() == 0;
    // Export depends on the confirmed count, whichever tab is open, and is off while one runs;
    // this is why setIsExporting() ends in a refresh.
    now.canExport = !m_isExporting && now.confirmedCount > 0;
    // exchange() stores the new snapshot and returns the old one for the comparison, so listeners
    // to shownChanged() already read the new values.
    if (std::exchange(m_shown, now) != now)
        Q_EMIT shownChanged();
}

void RequestsView::rebuildRows()
{
    if (!m_requests) {
        m_rows->setRows({});
        return;
    }
    m_deckReady = m_deck && eventDeckReady(settingsInUse(), m_deck->djManager());
    // Duplicates are counted over the store's whole list, not the open tab: a library track
    // requested once as pending and once as played is marked in both tabs.
    m_rows->setRows(buildRequestRows(currentRequests(), m_requests->requestStore()->requests(), m_session.paths(), m_deckReady));
}

void RequestsView::setIsExporting(bool value)
{
    if (m_isExporting == value)
        return;
    m_isExporting = value;
    Q_EMIT isExportingChanged();
    refresh();
}

void RequestsView::setExportMessage(std::optional<QString> text, bool failure)
{
    if (m_exportMessage == text && m_exportMessageIsFailure == failure)
        return;
    m_exportMessage = std::move(text);
    m_exportMessageIsFailure = failure;
    Q_EMIT exportMessageChanged();
}

void RequestsView::setShowPostExportResetAlert(bool value)
{
    if (m_showPostExportResetAlert == value)
        return;
    m_showPostExportResetAlert = value;
    Q_EMIT showPostExportResetAlertChanged();
}

void RequestsView::startExport()
{
    // The flag is set before the coroutine starts, so a second press during an export ends here.
    if (!m_requests || m_isExporting)
        return;
    setIsExporting(true);
    setExportMessage(std::nullopt);
    runExport();
}

QCoro::Task<> RequestsView::runExport()
{
    // These locals live in the coroutine's own frame, which can outlast the view. After the await,
    // self must be tested before a member is used.
    QPointer<RequestsView> self(this);
    QPointer<live::RequestDesk> requests(m_requests.get());
    if (!requests)
        co_return;
    const live::ExportOutcome outcome = co_await requests->exportConfirmedRequests();
    if (!self)
        co_return;
    const std::optional<live::ExportFailure> &failure = outcome.failure;
    if (!failure) {
        // Only the requests that went over may be marked played.
        m_exportedRequestIds = outcome.exported;
        // The offer depends only on what went over: with two requests exported and one not in the
        // library, both the reset offer and the left-out message appear.
        setShowPostExportResetAlert(!outcome.exported.isEmpty());
        if (!outcome.notInLibrary.isEmpty()) {
            // Stays until the next export: the DJ must see what did not go over.
            setExportMessage(live::describeLeftOut(outcome), true);
        } else {
            setExportMessage(localizedString(QStringLiteral("requests_export_playlist")));
            // The timer may fire after the view is gone, so the callback holds a QPointer and
            // tests it.
            scheduler().schedule(kExportMessageLifetime, [self] {
                if (self)
                    self->setExportMessage(std::nullopt);
            });
        }
    } else if (const auto *refusal = std::get_if<live::ExportError>(&*failure)) {
        // An ExportError gets one of two fixed texts, by whether its kind is noRequests; other
        // failure types are worded by live::describe().
        setExportMessage(localizedString(refusal->kind() == live::ExportError::Kind::noRequests
                                             ? QStringLiteral("event_no_requests_to_export")
                                             : QStringLiteral("event_dj_software_open_message")),
                         true);
    } else {
        setExportMessage(live::describe(*failure), true);
    }
    // Success and failure both end here, which lets the next export start.
    setIsExporting(false);
}

void RequestsView::markExportedAsPlayed()
{
    // Taking the ids out empties the member, so a second call does not mark the same requests
    // again.
    const QList<qint64> ids = std::exchange(m_exportedRequestIds, {});
    setShowPostExportResetAlert(false);
    if (!m_requests || !m_settings)
        return;
    markPlayedInTurn(m_requests.get(), m_settings.get(), ids, m_settings->current().activeEventId);
}

void RequestsView::closeResetAlert()
{
    setShowPostExportResetAlert(false);
}

// The arguments are taken by value because they are used after each suspension, when a reference
// to the caller's data could dangle.
QCoro::Task<> RequestsView::markPlayedInTurn(QPointer<live::RequestDesk> requests, QPointer<SettingsStore> settings,
                                             QList<qint64> ids, QString eventId)
{
    for (const qint64 id : ids) {
        // Tested on every round, as either object can go away during the previous round's await.
        if (!requests || !settings)
            co_return;
        // eventId was taken when the run began. A different active event ends the whole run;
        // requests already marked stay marked.
        if (settings->current().activeEventId != eventId) {
            qInfo().noquote() << QStringLiteral("[RequestsView] reset stopped: the active event changed");
            co_return;
        }
        // The status is looked up afresh for each id, as the list can change while an earlier mark
        // is awaited. With ids 4, 5 and 6, and 5 declined meanwhile, only 4 and 6 are marked. An
        // id gone from the list leaves status empty, which also differs from confirmed and is
        // skipped.
        std::optional<RequestStatus> status;
        for (const MusicRequest &request : requests->requestStore()->requests()) {
            if (request.id == id) {
                status = request.status;
                break;
            }
        }
        if (status != RequestStatus::confirmed)
            continue;
        co_await requests->markRequestPlayed(id);
    }
}

} // namespace jukora::console

#include "moc_RequestsView.cpp"
