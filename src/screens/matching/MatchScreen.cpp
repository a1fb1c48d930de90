#include "MatchScreen.h"

#include "librarysources/UploadedTrackIds.h"
#include "live/ActionGuard.h"
#include "live/ActionGuard.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"
#include "matching/ITunesLibraryService.h"
#include "model/CountedText.h"
#include "model/LocalizedString.h"
#include "platform/PreferencesStore.h"

#include <QDebug>
#include <QVariantMap>

#include <functional>

namespace jukora::matchscreens {

namespace {

QString screenText(const QString &key)
{
    return localizedString(key);
}

} // namespace

MatchScreen::MatchScreen(MatchScreenPolicy policy, QString libraryName, QObject *parent)
    : QObject(parent)
    , m_policy(std::move(policy))
    , m_results(new MatchResultsModel(this))
    , m_filter(new MatchFilterModel(m_results, this))
    , m_libraryName(std::move(libraryName))
    , m_engine(std::make_unique<matching::PlaylistMatchingEngine>())
{
    setServices({});
    connect(m_results, &MatchResultsModel::countsChanged, this, &MatchScreen::importStatusChanged);
}

// Destroying the engine stops a match still under way.
MatchScreen::~MatchScreen() = default;

void MatchScreen::setServices(MatchScreenServices services)
{
    m_services = std::move(services);
    const std::optional<QString> stored = preferences().text(m_policy.preferenceKey);
    const std::optional<MatchSource> source = stored ? matchSourceFromRawValue(*stored) : std::nullopt;
    m_selectedMatchSource = source.value_or(MatchSource::all);
    emit selectedMatchSourceChanged();
}

platform::PreferencesStore &MatchScreen::preferences() const
{
    return m_services.preferences ? *m_services.preferences : platform::PreferencesStore::standard();
}

MatchImportCalls &MatchScreen::importCalls() const
{
    Q_ASSERT(m_services.importCalls);
    return *m_services.importCalls;
}

QString MatchScreen::musicLibraryPath() const
{
    return m_services.musicLibraryPath ? m_services.musicLibraryPath() : matching::musicLibraryExportPath(preferences());
}

void MatchScreen::logLine(const QString &text) const
{
    qInfo().noquote() << m_policy.logPrefix + text;
}

SettingsStore *MatchScreen::settings() const
{
    return m_settings;
}

void MatchScreen::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

live::EventSession *MatchScreen::eventSession() const
{
    return m_eventSession;
}

void MatchScreen::setEventSession(live::EventSession *session)
{
    if (m_eventSession == session)
        return;
    m_eventSession = session;
    emit eventSessionChanged();
}

void MatchScreen::setServerTrackCount(qint64 count)
{
    if (count == m_serverTrackCount)
        return;
    m_serverTrackCount = count;
    emit serverTrackCountChanged();
}

void MatchScreen::setIsLoading(bool value)
{
    if (value == m_isLoading)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
    emit importStatusChanged();
}

void MatchScreen::setLoadingProgress(double value)
{
    if (value == m_loadingProgress)
        return;
    m_loadingProgress = value;
    emit loadingProgressChanged();
}

void MatchScreen::setLoadingStatus(const QString &text)
{
    if (text == m_loadingStatus)
        return;
    m_loadingStatus = text;
    emit loadingStatusChanged();
}

void MatchScreen::setErrorMessage(const QString &text)
{
    const std::optional<QString> value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (value == m_errorMessage)
        return;
    m_errorMessage = value;
    emit errorMessageChanged();
    emit importStatusChanged();
}

void MatchScreen::setSession(PlaylistImportSession *session)
{
    if (session == m_session)
        return;
    PlaylistImportSession *old = m_session;
    m_session = session;
    if (session)
        session->setParent(this);
    m_results->setSession(session);
    emit sessionChanged();
    emit importStatusChanged();
    if (old)
        old->deleteLater();
}

QString MatchScreen::playlistName() const
{
    return m_session ? m_session->playlistName() : QString();
}

QString MatchScreen::metaLine() const
{
    if (!m_session)
        return {};
    const qint64 total = m_session->totalTracks();
    if (m_policy.metaWithOwner) // the count is the second placeholder: "by %1 · %2 tracks"
        return localizedCountForm(m_policy.metaKey, total).arg(m_session->playlistOwner()).arg(total);
    return localizedCount(m_policy.metaKey, total);
}

void MatchScreen::setFilterMode(FilterMode mode)
{
    if (mode == m_filter->mode())
        return;
    m_filter->setMode(mode);
    emit filterModeChanged();
}

void MatchScreen::setFilterModeText(const QString &text)
{
    if (const std::optional<FilterMode> mode = filterModeFromRawValue(text))
        setFilterMode(*mode);
}

QStringList MatchScreen::filterModes() const
{
    QStringList out;
    for (const FilterMode mode : kAllFilterModes)
        out.append(filterModeRawValue(mode));
    return out;
}

void MatchScreen::setIsImporting(bool value)
{
    if (value == m_isImporting)
        return;
    m_isImporting = value;
    emit isImportingChanged();
    emit importStatusChanged();
}

void MatchScreen::setImportResult(std::optional<QString> text)
{
    if (text == m_importResult)
        return;
    m_importResult = std::move(text);
    emit importResultChanged();
    emit importStatusChanged();
}

void MatchScreen::setLibraryName(const QString &name)
{
    if (name == m_libraryName)
        return;
    m_libraryName = name;
    emit libraryNameChanged();
}

void MatchScreen::setSelectedMatchSource(MatchSource source)
{
    if (source == m_selectedMatchSource)
        return;
    m_selectedMatchSource = source;
    preferences().setText(m_policy.preferenceKey, matchSourceRawValue(source));
    emit selectedMatchSourceChanged();
}

void MatchScreen::setSelectedMatchSourceText(const QString &text)
{
    if (const std::optional<MatchSource> source = matchSourceFromRawValue(text))
        setSelectedMatchSource(*source);
}

AppSettings MatchScreen::currentSettings() const
{
    if (m_services.settings)
        return m_services.settings();
    return m_settings ? m_settings->current() : AppSettings();
}

QList<MatchSource> MatchScreen::availableMatchSources() const
{
    // This system has no Music app: its library is offered only where the DJ
    // has an export of it for the reader.
    const bool musicLibrary = m_policy.musicAppSource && !musicLibraryPath().isEmpty();
    return matchscreens::availableMatchSources(currentSettings(), musicLibrary);
}

QVariantList MatchScreen::availableMatchSourceItems() const
{
    QVariantList items;
    for (const MatchSource source : availableMatchSources())
        items.append(QVariantMap {{QStringLiteral("label"), matchSourceRawValue(source)},
                                  {QStringLiteral("symbol"), matchSourceSymbol(source)}});
    return items;
}

QVariantMap MatchScreen::importStatusLine() const
{
    if (m_importResult)
        return {{QStringLiteral("text"), *m_importResult}, {QStringLiteral("kind"), QStringLiteral("success")}};
    if (m_errorMessage)
        return {{QStringLiteral("text"), *m_errorMessage}, {QStringLiteral("kind"), QStringLiteral("failure")}};
    const qint64 total = m_session ? m_session->totalTracks() : 0;
    return {{QStringLiteral("text"), localizedCount(QStringLiteral("spotify_import_summary"), total).arg(m_results->confirmedCount())},
            {QStringLiteral("kind"), QStringLiteral("summary")}};
}

bool MatchScreen::canImport() const
{
    return m_session && m_results->rowCount() > 0 && !m_isImporting && !m_isLoading;
}

QList<PlaylistMatchResult> MatchScreen::filteredResultList() const
{
    QList<PlaylistMatchResult> out;
    if (!m_session)
        return out;
    for (const PlaylistMatchResult &result : m_session->results()) {
        if (filterShows(filterMode(), result))
            out.append(result);
    }
    return out;
}

void MatchScreen::selectVersion(const QString &resultId, const QString &candidateId)
{
    if (!m_session)
        return;
    const QUuid id = QUuid::fromString(resultId);
    const QList<PlaylistMatchResult> &results = m_session->results();
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results.at(i).id != id)
            continue;
        for (const ScoredMatch &candidate : results.at(i).status.candidates()) {
            if (candidate.id != QUuid::fromString(candidateId))
                continue;
            PlaylistMatchResult chosen = results.at(i);
            chosen.confirmedTrack = candidate.track;
            chosen.isManuallyResolved = true;
            chosen.status = MatchStatus::exactMatch(candidate.track);
            m_session->replaceResult(i, std::move(chosen));
            return;
        }
        return;
    }
}

void MatchScreen::leavePlaylist()
{
    setSession(nullptr);
    setFilterMode(FilterMode::all);
    setImportResult(std::nullopt);
}

librarysources::LibraryLocations MatchScreen::libraryLocations() const
{
    return librarysources::LibraryLocations::from(currentSettings(), musicLibraryPath());
}

bool MatchScreen::startMatch(QString playlistId)
{
    if (m_isLoading)
        return false;
    setIsLoading(true);
    setErrorMessage(QString());
    setLoadingProgress(0.0);
    runTask(std::move(playlistId));
    return true;
}

QCoro::Task<void> MatchScreen::runTask(QString playlistId)
{
    const QPointer<MatchScreen> screen(this);
    const MatchScreenPolicy policy = m_policy;
    setLoadingStatus(systemLocalizedString(policy.fetchingKey));

    const FetchedPlaylist fetched = co_await fetchPlaylist(playlistId);
    if (!screen)
        co_return;
    if (fetched.error) {
        setIsLoading(false);
        setErrorMessage(*fetched.error);
        co_return;
    }
    const qsizetype n = fetched.tracks.size();
    setLoadingStatus(localizedCount(policy.fetchedKey, n));
    auto *session = new PlaylistImportSession();
    session->setPlaylistName(fetched.name);
    session->setPlaylistOwner(fetched.owner);
    session->setTotalTracks(n);
    setSession(session);
    const QPointer<PlaylistImportSession> runSession(session);

    setLoadingStatus(systemLocalizedString(QStringLiteral("spotify_loading_library")));
    libraryLoadStarted();
    librarysources::LibraryLoadOptions options;
    options.logPrefix = policy.logPrefix;
    options.musicAppPass = policy.musicAppSource;
    options.collectWarnings = policy.libraryFigures;
    const librarysources::LocalLibraryLoader loader(
        options, m_services.library ? *m_services.library : librarysources::LibraryServices::application());
    const librarysources::LibraryLoadResult library =
        co_await loader.load(librarySourceOf(m_selectedMatchSource), libraryLocations());
    if (!screen)
        co_return;
    libraryLoadFinished(library.tracks.size(), library.warnings);
    if (policy.libraryFigures)
        logLine(QStringLiteral("Spotify-Tracks: %1, DJ-Library: %2").arg(n).arg(library.tracks.size()));

    if (n == 0) {
        if (policy.emptyPlaylistIsError)
            setErrorMessage(screenText(QStringLiteral("match_playlist_no_playable_tracks")));
        setIsLoading(false);
        if (!policy.emptyPlaylistIsError)
            setLoadingStatus(QString());
        co_return;
    }

    const QString progressFormat = systemLocalizedString(QStringLiteral("spotify_matching_progress"));
    setLoadingStatus(progressFormat.arg(0).arg(n));
    // Results and progress arrive five tracks at a time.
    const matching::PlaylistMatchingEngine::Batch batch = [screen, runSession, progressFormat, n](
                                                              const QList<PlaylistMatchResult> &results, qsizetype matched) {
        if (runSession)
            runSession->appendResults(results);
        if (screen) {
            screen->setLoadingProgress(double(matched) / double(n));
            screen->setLoadingStatus(progressFormat.arg(matched).arg(n));
        }
    };
    co_await m_engine->matchTracksInBatches(fetched.tracks, library.tracks, 5, batch);
    if (!screen)
        co_return;
    if (policy.libraryFigures)
        logLine(QStringLiteral("Matching abgeschlossen: %1 Ergebnisse").arg(runSession ? runSession->results().size() : 0));
    setIsLoading(false);
    setLoadingStatus(QString());
}

void MatchScreen::importMatchResults()
{
    importMatchResultsTask();
}

QCoro::Task<void> MatchScreen::importMatchResultsTask()
{
    if (!m_session || m_session->results().isEmpty() || m_isImporting)
        co_return;
    // The records and names are taken now; the task keeps them when the
    // screen goes away.
    const QPointer<MatchScreen> screen(this);
    const QPointer<live::EventSession> eventSession = m_eventSession;
    // The DJ may go back and match another playlist meanwhile: the result
    // and the playlist found again belong to this session's review only.
    const QPointer<PlaylistImportSession> importedSession(m_session);
    const std::function<bool()> stillShown = [screen, importedSession] {
        return screen && importedSession && screen->session() == importedSession.data();
    };
    MatchImportCalls *api = &importCalls();
    const MatchScreenPolicy policy = m_policy;
    const QString playlistName = m_session->playlistName();
    const QList<TrackInput> records = uploadRecords(m_session->results(), policy.upload, m_selectedMatchSource);

    // A new import never shows the result of an earlier one.
    setImportResult(std::nullopt);
    if (!fitsServerLibrary(records.size(), m_serverTrackCount)) {
        setErrorMessage(screenText(QStringLiteral("spotify_import_limit_exceeded")));
        co_return;
    }
    setIsImporting(true);
    setErrorMessage(QString());
    const std::optional<QString> libraryName = libraryNameToSend(m_libraryName);
    // The calls address the active event: after a switch nothing more goes
    // into the new one, and its track cache stays its own.
    const std::optional<live::EventTicket> ticket
        = m_settings ? std::optional(live::EventTicket(*m_settings)) : std::nullopt;
    const std::function<bool()> stillOurs = [&ticket] { return !ticket || ticket->stillActive(); };
    // Every call names the event the import is for.
    const QString eventId = ticket ? ticket->eventId() : QString();

    const std::function<void(const QString &)> fail = [screen](const QString &text) {
        if (!screen)
            return;
        screen->setErrorMessage(text);
        screen->setIsImporting(false);
    };

    const auto uploaded = co_await api->uploadTracksOf(eventId, records, libraryName);
    if (!uploaded) {
        fail(uploaded.failure().localizedDescription());
        co_return;
    }
    const qint64 imported = uploaded->imported;
    if (!stillOurs()) {
        fail(screenText(QStringLiteral("import_stopped_event_switched")));
        co_return;
    }
    const auto fetched = co_await api->fetchTracksOf(eventId);
    if (!fetched) {
        fail(fetched.failure().localizedDescription());
        co_return;
    }
    const QList<qint64> ids = librarysources::uploadedTrackIds(records, fetched->tracks);
    if (!stillOurs()) {
        fail(screenText(QStringLiteral("import_stopped_event_switched")));
        co_return;
    }
    if (!ids.isEmpty()) {
        const auto created = co_await api->createPlaylist(playlistName, policy.upload.streamingSource, ids);
        if (!created) {
            fail(created.failure().localizedDescription());
            co_return;
        }
        if (screen)
            co_await afterPlaylistCreated(screen, importedSession, created->playlist.id);
    }
    if (screen)
        screen->setServerTrackCount(screen->serverTrackCount() + imported);
    if (stillOurs()) {
        const auto refreshed = co_await api->fetchTracksOf(eventId);
        if (refreshed && eventSession && stillOurs())
            eventSession->setCachedTracks(refreshed->tracks);
    }
    if (!screen)
        co_return;
    if (stillShown())
        screen->setImportResult(localizedCount(policy.importSuccessKey, imported).arg(playlistName));
    screen->setIsImporting(false);
    screen->importFinished();
}

} // namespace jukora::matchscreens

#include "moc_MatchScreen.cpp"

