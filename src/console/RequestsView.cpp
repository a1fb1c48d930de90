#include "RequestsView.h"

#include "ConsoleSupport.h"
#include "live/AppStore.h"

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

live::AppStore *RequestsView::store() const
{
    return m_store;
}

void RequestsView::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    rewire();
    emit storeChanged();
    refresh();
}

void RequestsView::rewire()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_paths = TrackPathIndex(m_store ? m_store->cachedTracks() : QList<Track>());
    if (!m_store)
        return;
    m_connections << connect(m_store->requestStore(), &live::RequestStore::requestsChanged, this, &RequestsView::refresh)
                  << connect(m_store, &live::AppStore::settingsChanged, this, &RequestsView::refresh)
                  << connect(m_store, &live::AppStore::cachedTracksChanged, this, [this] {
                         m_paths = TrackPathIndex(m_store->cachedTracks());
                         refresh();
                     })
                  // The deck buttons follow VirtualDJ's bridge; the manager's
                  // other changes (now playing) leave the rows alone.
                  << m_store->djManager().connectChanged(this, [this] {
                         if (m_store && eventDeckReady(m_store->settings(), m_store->djManager()) != m_deckReady)
                             refresh();
                     });
}

void RequestsView::setSelectedTab(const QString &tab)
{
    RequestStatus status;
    if (fromWire(tab, status))
        setSelectedStatus(status);
}

void RequestsView::setSelectedStatus(RequestStatus status)
{
    if (m_selectedTab == status)
        return;
    m_selectedTab = status;
    emit selectedTabChanged();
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
    if (!m_store)
        return {};
    const live::RequestStore &requests = *m_store->requestStore();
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
    if (m_store) {
        // One pass for the four counts.
        std::array<int, 4> counts {};
        for (const MusicRequest &request : m_store->requestStore()->requests())
            ++counts[std::size_t(request.status)];
        for (RequestStatus status : kTabOrder) {
            now.tabLabels << localizedString(tabKey(status)) + QStringLiteral(" (")
                    + QString::number(counts[std::size_t(status)]) + QStringLiteral(")");
        }
        now.confirmedCount = counts[std::size_t(RequestStatus::confirmed)];
        const EventPreferences preferences = activeEventPreferences(m_store->settings());
        now.djSoftwareKey = preferences.activeDjSoftware.value_or(QString());
        now.eventName = preferences.eventName;
    }
    rebuildRows();
    now.isEmpty = m_rows->count() == 0;
    now.canExport = !m_isExporting && now.confirmedCount > 0;
    if (std::exchange(m_shown, now) != now)
        emit shownChanged();
}

void RequestsView::rebuildRows()
{
    if (!m_store) {
        m_rows->setRows({});
        return;
    }
    m_deckReady = eventDeckReady(m_store->settings(), m_store->djManager());
    m_rows->setRows(buildRequestRows(currentRequests(), m_store->requestStore()->requests(), m_paths, m_deckReady));
}

void RequestsView::setIsExporting(bool value)
{
    if (m_isExporting == value)
        return;
    m_isExporting = value;
    emit isExportingChanged();
    refresh();
}

void RequestsView::setExportMessage(std::optional<QString> text, bool failure)
{
    if (m_exportMessage == text && m_exportMessageIsFailure == failure)
        return;
    m_exportMessage = std::move(text);
    m_exportMessageIsFailure = failure;
    emit exportMessageChanged();
}

void RequestsView::setShowPostExportResetAlert(bool value)
{
    if (m_showPostExportResetAlert == value)
        return;
    m_showPostExportResetAlert = value;
    emit showPostExportResetAlertChanged();
}

void RequestsView::startExport()
{
    if (!m_store || m_isExporting)
        return;
    setIsExporting(true);
    setExportMessage(std::nullopt);
    runExport();
}

QCoro::Task<> RequestsView::runExport()
{
    QPointer<RequestsView> self(this);
    QPointer<live::AppStore> store(m_store);
    if (!store)
        co_return;
    QList<qint64> ids;
    for (const MusicRequest &request : store->requestStore()->confirmedRequests())
        ids << request.id;
    const std::optional<live::ExportFailure> failure = co_await store->exportConfirmedRequests();
    if (!self)
        co_return;
    if (!failure) {
        m_exportedRequestIds = ids;
        setShowPostExportResetAlert(true);
        setExportMessage(localizedString(QStringLiteral("requests_export_playlist")));
        scheduler().schedule(kExportMessageLifetime, [self] {
            if (self)
                self->setExportMessage(std::nullopt);
        });
    } else if (const auto *refusal = std::get_if<live::ExportError>(&*failure)) {
        setExportMessage(localizedString(refusal->kind() == live::ExportError::Kind::noRequests
                                             ? QStringLiteral("event_no_requests_to_export")
                                             : QStringLiteral("event_dj_software_open_message")),
                         true);
    } else {
        setExportMessage(live::describe(*failure), true);
    }
    setIsExporting(false);
}

void RequestsView::markExportedAsPlayed()
{
    const QList<qint64> ids = std::exchange(m_exportedRequestIds, {});
    setShowPostExportResetAlert(false);
    if (!m_store)
        return;
    markPlayedInTurn(m_store, ids, m_store->settings().activeEventId);
}

void RequestsView::closeResetAlert()
{
    setShowPostExportResetAlert(false);
}

QCoro::Task<> RequestsView::markPlayedInTurn(QPointer<live::AppStore> store, QList<qint64> ids, QString eventId)
{
    for (const qint64 id : ids) {
        if (!store)
            co_return;
        if (store->settings().activeEventId != eventId) {
            qInfo().noquote() << QStringLiteral("[RequestsView] reset stopped: the active event changed");
            co_return;
        }
        std::optional<RequestStatus> status;
        for (const MusicRequest &request : store->requestStore()->requests()) {
            if (request.id == id) {
                status = request.status;
                break;
            }
        }
        if (status != RequestStatus::confirmed)
            continue;
        co_await store->markRequestPlayed(id);
    }
}

} // namespace jukora::console

#include "moc_RequestsView.cpp"
