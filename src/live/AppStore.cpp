// AppStore: construction, the observable fields and their follow-up work.

#include "AppStore.h"

#include "model/StoredDocument.h"

#include "live/DemoRecords.h"

#include <QDebug>

namespace jukora::live {

namespace {

AppStoreServices withScheduler(AppStoreServices services)
{
    if (!services.scheduler)
        services.scheduler = std::make_shared<QtScheduler>();
    return services;
}

QString apiErrorName(const webservice::APIError &error)
{
    using Kind = webservice::APIError::Kind;
    switch (error.kind()) {
    case Kind::ServerError: return QStringLiteral("serverError(%1)").arg(error.status());
    case Kind::ServerMessage: return QStringLiteral("serverMessage(%1, %2)").arg(error.status()).arg(error.message());
    case Kind::InvalidResponse: return QStringLiteral("invalidResponse");
    case Kind::Unauthorized: return QStringLiteral("unauthorized");
    case Kind::NotFound: return QStringLiteral("notFound");
    case Kind::NoActiveEvent: return QStringLiteral("noActiveEvent");
    case Kind::NotAuthenticated: return QStringLiteral("notAuthenticated");
    case Kind::InvalidURL: return QStringLiteral("invalidURL");
    case Kind::UnknownError: return QStringLiteral("unknownError");
    }
    return QStringLiteral("unknownError");
}

} // namespace

QString plainDescription(const webservice::ApiFailure &failure)
{
    if (const auto *error = failure.apiError())
        return apiErrorName(*error);
    if (const auto *error = failure.decodeError())
        return QStringLiteral("decodingError(%1)").arg(error->describe());
    if (const auto *error = failure.transportError())
        return QStringLiteral("transportError(%1, %2)").arg(int(error->code)).arg(error->message);
    if (const auto *error = failure.encodeError())
        return QStringLiteral("encodingError(%1)").arg(error->message);
    return QStringLiteral("unknownError");
}

AppStore::AppStore(AppStoreServices services, QObject *parent)
    : QObject(parent)
    , m_services(withScheduler(std::move(services)))
    , m_scheduler(*m_services.scheduler)
    , m_settings(m_services.settings.current())
{
    Q_ASSERT(&m_services.settings.preferences() == &m_services.preferences);
    m_requestStore = new RequestStore(this);
    m_messageStore = new MessageStore(m_services.preferences, this);
    m_webSocket = new WebSocketManager(m_services.scheduler, this);
    connect(&m_services.settings, &SettingsStore::changed, this, &AppStore::settingsChanged);
    m_overlayConfig = m_settings.overlayConfig();
    m_stats = EventStats::empty();
}

AppStore::~AppStore() = default;

// ---- Fields ----------------------------------------------------------------------

void AppStore::setCdjLibrarySetupDone(bool done)
{
    if (m_cdjLibrarySetupDone == done)
        return;
    m_cdjLibrarySetupDone = done;
    emit cdjLibrarySetupDoneChanged();
}

void AppStore::setKnownRequestIds(const QSet<qint64> &ids)
{
    if (m_knownRequestIds == ids)
        return;
    m_knownRequestIds = ids;
    emit knownRequestIdsChanged();
}

void AppStore::setKnownMessageIds(const QSet<qint64> &ids)
{
    if (m_knownMessageIds == ids)
        return;
    m_knownMessageIds = ids;
    emit knownMessageIdsChanged();
}

void AppStore::setOverlayConfig(const OverlayConfig &config)
{
    if (!(m_overlayConfig == config)) {
        m_overlayConfig = config;
        emit overlayConfigChanged();
    }
    applyOverlayConfig();
}

void AppStore::applyOverlayConfig()
{
    m_services.overlayServer.setOverlayConfig(m_overlayConfig);
    OverlayEvent event;
    event.type = OverlayEventType::config;
    event.config = m_overlayConfig;
    m_services.overlayServer.broadcast(event, false);

    const QByteArray data = json::encodeToBytes(m_overlayConfig);
    // A stored configuration that did not decode (the defaults stood in for
    // it) keeps its bytes, saved themes and logo included, before this write.
    const QByteArray previous = m_services.settings.current().overlayConfigData;
    if (!previous.isEmpty() && previous != data && !json::decode<OverlayConfig>(previous))
        keepUnreadableCopy(m_services.preferences, QStringLiteral("overlayConfigData.unreadable"), previous,
                           QStringLiteral("appSettings.overlayConfigData"), QStringLiteral("[AppStore] "));
    m_services.settings.update([&data](AppSettings &s) { s.overlayConfigData = data; });
}

void AppStore::setEvent(std::optional<DJEvent> event)
{
    m_event = std::move(event);
    emit eventChanged();
    applyEventFollowUp();
}

void AppStore::modifyEvent(const std::function<void(DJEvent &)> &change)
{
    if (!m_event)
        return;
    change(*m_event);
    emit eventChanged();
    applyEventFollowUp();
}

void AppStore::applyEventFollowUp()
{
    // The service has no separate live flag: an event is live while it is online.
    m_services.overlayServer.setLiveDataEnabled(m_event ? m_event->isActive : true);
    m_services.cdjLibrary.setEventOnline(m_event ? m_event->isActive : false);
}

void AppStore::setStats(const EventStats &stats)
{
    m_stats = stats;
    emit statsChanged();
}

void AppStore::setGuestCount(qint64 count)
{
    if (m_guestCount == count)
        return;
    m_guestCount = count;
    emit guestCountChanged();
}

void AppStore::setIsAuthenticated(bool authenticated)
{
    if (m_isAuthenticated == authenticated)
        return;
    m_isAuthenticated = authenticated;
    emit isAuthenticatedChanged();
}

void AppStore::setIsConnecting(bool connecting)
{
    if (m_isConnecting == connecting)
        return;
    m_isConnecting = connecting;
    emit isConnectingChanged();
}

void AppStore::setConnectionError(std::optional<QString> error)
{
    m_connectionErrorFromAction = false;
    if (error)
        m_connectionErrorAt = ++m_failureCount;
    if (m_connectionError == error)
        return;
    m_connectionError = std::move(error);
    emit connectionErrorChanged();
}

void AppStore::setCachedTracks(const QList<Track> &tracks)
{
    if (!(m_cachedTracks == tracks)) {
        m_cachedTracks = tracks;
        emit cachedTracksChanged();
    }
    syncCDJLibrary();
}

void AppStore::setAvailableUpdate(std::optional<AppVersionResponse> update)
{
    m_availableUpdate = std::move(update);
    emit availableUpdateChanged();
}

void AppStore::setSelectedNavigation(NavigationItem item)
{
    if (m_selectedNavigation == item)
        return;
    m_selectedNavigation = item;
    emit selectedNavigationChanged();
}

void AppStore::setExportedRequestIds(const QSet<qint64> &ids)
{
    if (m_exportedRequestIds == ids)
        return;
    m_exportedRequestIds = ids;
    emit exportedRequestIdsChanged();
}

QVariant AppStore::eventValue() const
{
    return m_event ? QVariant::fromValue(*m_event) : QVariant();
}

QVariant AppStore::connectionErrorValue() const
{
    return m_connectionError ? QVariant(*m_connectionError) : QVariant();
}

QVariant AppStore::availableUpdateValue() const
{
    return m_availableUpdate ? QVariant::fromValue(*m_availableUpdate) : QVariant();
}

void AppStore::syncCDJLibrary()
{
    if (!m_settings.cdjLibraryEnabled)
        return;
    QList<MusicRequest> requests = m_requestStore->requests();
    requests.removeIf([](const MusicRequest &request) { return isDemoRequestId(request.id); }); // shown here only
    m_services.cdjLibrary.scheduleSync(std::move(requests), m_cachedTracks);
}

QList<MusicRequest> AppStore::confirmedRealRequests() const
{
    QList<MusicRequest> out = m_requestStore->confirmedRequests();
    out.removeIf([](const MusicRequest &request) { return isDemoRequestId(request.id); });
    return out;
}

std::optional<SavedEvent> AppStore::activeSavedEvent() const
{
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        return std::nullopt;
    for (const SavedEvent &saved : SavedEvent::loadAll(m_services.preferences)) {
        if (saved.id == eventId)
            return saved;
    }
    return std::nullopt;
}

} // namespace jukora::live

#include "moc_AppStore.cpp"
