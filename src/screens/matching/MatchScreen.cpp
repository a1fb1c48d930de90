/*
 * Drives a playlist review from fetching to import, with the differences between streaming
 * services held in m_policy. startMatch begins runTask, which fetches the playlist, opens a
 * session, loads the local library and lets the engine append results in batches; the session
 * feeds m_results, and m_filter sits on top of that. importMatchResults then uploads a snapshot of
 * the session through MatchImports, which can outlive the screen. Both run as coroutines, so they
 * check guarded pointers after a suspension before touching members. Setters signal real changes,
 * and importStatusChanged goes along with those the status line or canImport depends on.
 */
#include "MatchScreen.h"
#include "MatchImports.h"

#include "librarysources/UploadedTrackIds.h"
#include "live/ActionGuard.h"
#include "live/EventSession.h"
#include "matching/AppleMusicService.h"
#include "matching/ITunesLibraryService.h"
#include "matching/SpotifyService.h"
#include "model/CountedText.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"
#include "platform/PreferencesStore.h"
#include "ui/HandedIn.h"

#include <QDebug>
#include <QFileInfo>
#include <QVariantMap>

#include <functional>

namespace jukora::matchscreens {

namespace {

QString screenText(const QString &key)
{
    return localizedString(key);
}

} // namespace

// m_filter is built from m_results, so m_results has to be initialised before it.
MatchScreen::MatchScreen(MatchScreenPolicy policy, QString libraryName, QObject *parent)
    : QObject(parent)
    , m_policy(std::move(policy))
    , m_results(new MatchResultsModel(this))
    , m_filter(new MatchFilterModel(m_results, this))
    , m_libraryName(std::move(libraryName))
    , m_engine(std::make_unique<matching::PlaylistMatchingEngine>())
{
    // The summary in importStatusLine shows the confirmed count, so a change of the counts has to
    // refresh it.
    connect(m_results, &MatchResultsModel::countsChanged, this, &MatchScreen::importStatusChanged);
}

// Destroying the engine stops a match still under way.
MatchScreen::~MatchScreen() = default;

void MatchScreen::setServices(MatchServices *services)
{
    // The same object again changes nothing, but null is let through even when there were no
    // services before.
    if (services == m_servicesObject && services)
        return;
    const MatchScreenServices old = m_services;
    m_servicesObject = services;
    m_services = services ? services->services() : MatchScreenServices {};
    const std::optional<QString> stored =
        m_services.preferences ? m_services.preferences->text(m_policy.preferenceKey) : std::nullopt;
    const std::optional<MatchSource> source = stored ? matchSourceFromRawValue(*stored) : std::nullopt;
    // Set directly: setSelectedMatchSource would write the value straight back to the store.
    // Without a store, a stored text or a known text the choice is MatchSource::all.
    m_selectedMatchSource = source.value_or(MatchSource::all);
    // Runs with the new services in place and gets the old ones as its argument, before the
    // signals go out.
    servicesReplaced(old);
    Q_EMIT servicesChanged();
    Q_EMIT selectedMatchSourceChanged();
    Q_EMIT settingsChanged(); // the offered sources read the Music library export's path
}

void MatchScreen::ownServices(MatchScreenServices services)
{
    setServices(new MatchServices(std::move(services), this));
}

platform::PreferencesStore *MatchScreen::preferences() const
{
    return ui::handedIn(m_services.preferences, this, "preferences");
}

MatchImportCalls *MatchScreen::importCalls()
{
    return ui::handedIn(m_services.importCalls, this, "importCalls", errorLine());
}

librarysources::LibraryServices *MatchScreen::library()
{
    return ui::handedIn(m_services.library, this, "library", errorLine());
}

QString MatchScreen::musicLibraryPath() const
{
    // Without a preferences store there is no stored export to offer.
    return m_services.preferences ? matching::musicLibraryExportPath(*m_services.preferences) : QString();
}

// noquote() keeps Qt from quoting and escaping the text, so user text has to pass through
// escapedForLog before it comes here.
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
    Q_EMIT settingsChanged();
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
    Q_EMIT eventSessionChanged();
}

void MatchScreen::setServerTrackCount(qint64 count)
{
    if (count == m_serverTrackCount)
        return;
    m_serverTrackCount = count;
    Q_EMIT serverTrackCountChanged();
}

void MatchScreen::setIsLoading(bool value)
{
    if (value == m_isLoading)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
    // canImport is false while loading, so it changes with this flag.
    Q_EMIT importStatusChanged();
}

void MatchScreen::setLoadingProgress(double value)
{
    if (value == m_loadingProgress)
        return;
    m_loadingProgress = value;
    Q_EMIT loadingProgressChanged();
}

void MatchScreen::setLoadingStatus(const QString &text)
{
    if (text == m_loadingStatus)
        return;
    m_loadingStatus = text;
    Q_EMIT loadingStatusChanged();
}

void MatchScreen::setErrorMessage(const QString &text)
{
    // Empty text clears the message: importStatusLine tests whether there is one, and an empty
    // value would hide the summary behind a blank failure.
    const std::optional<QString> value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (value == m_errorMessage)
        return;
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
    Q_EMIT importStatusChanged();
}

// Takes ownership of the session; null closes the review.
void MatchScreen::setSession(PlaylistImportSession *session)
{
    if (session == m_session)
        return;
    PlaylistImportSession *old = m_session;
    m_session = session;
    if (session)
        session->setParent(this);
    // The model has to let go of the old session before that is deleted. deleteLater puts the
    // deletion off to the event loop, so code further up the call stack can still finish with the
    // old results.
    m_results->setSession(session);
    Q_EMIT sessionChanged();
    Q_EMIT importStatusChanged();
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
    Q_EMIT filterModeChanged();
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
    Q_EMIT isImportingChanged();
    Q_EMIT importStatusChanged();
}

void MatchScreen::setImportResult(std::optional<QString> text)
{
    if (text == m_importResult)
        return;
    m_importResult = std::move(text);
    Q_EMIT importResultChanged();
    Q_EMIT importStatusChanged();
}

void MatchScreen::setLibraryName(const QString &name)
{
    if (name == m_libraryName)
        return;
    m_libraryName = name;
    Q_EMIT libraryNameChanged();
}

void MatchScreen::setSelectedMatchSource(MatchSource source)
{
    if (source == m_selectedMatchSource)
        return;
    m_selectedMatchSource = source;
    // Without a store the choice still holds for this screen; it is just not remembered.
    if (platform::PreferencesStore *store = preferences())
        store->setText(m_policy.preferenceKey, matchSourceRawValue(source));
    Q_EMIT selectedMatchSourceChanged();
}

void MatchScreen::setSelectedMatchSourceText(const QString &text)
{
    if (const std::optional<MatchSource> source = matchSourceFromRawValue(text))
        setSelectedMatchSource(*source);
}

AppSettings MatchScreen::currentSettings() const
{
    return m_settings ? m_settings->current() : AppSettings();
}

QList<MatchSource> MatchScreen::availableMatchSources() const
{
    // This system has no Music app: its library is offered only where the DJ
    // has an export of it for the reader.
    const bool musicLibrary = m_policy.musicAppSource && QFileInfo(musicLibraryPath()).isFile();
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

// A success text goes before an error, and an error before the summary. A new import therefore has
// to clear the old result first, or its own error would stay hidden.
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
    // Results arrive in batches, so there are rows while a match is still running; the loading
    // check keeps a half-finished review from being imported.
    return m_session && m_results->rowCount() > 0 && !isImporting() && !m_isLoading;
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

// Takes the ids as the model's roles give them out. If the result or the candidate is not found,
// nothing changes.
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
            // Works on a copy and hands it to replaceResult, since the session's resultReplaced
            // signal is what updates the row and the counts. A row with multiple matches thereby
            // moves from the review count to the automatic one and gains a confirmed track.
            PlaylistMatchResult chosen = results.at(i);
            chosen.confirmedTrack = candidate.track;
            chosen.isManuallyResolved = true;
            chosen.status = MatchStatus::exactMatch(candidate.track);
            m_session->replaceResult(i, std::move(chosen));
            // Leaves both loops at once: the list they walk over has just changed.
            return;
        }
        return;
    }
}

// Does not stop an import under way: that goes on in MatchImports, and its success text is dropped
// because stillShown no longer holds.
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
    // One run at a time: the flag is set before runTask starts and stays set until the run ends.
    if (m_isLoading)
        return false;
    setIsLoading(true);
    setErrorMessage(QString());
    setLoadingProgress(0.0);
    // The task runs at once up to its first suspension, so the error and progress are reset before
    // this call. True means that the run has begun, not that it succeeded.
    runTask(std::move(playlistId));
    return true;
}

// The id is taken by value because the coroutine goes on after the caller's string may be gone.
QCoro::Task<void> MatchScreen::runTask(QString playlistId)
{
    // The screen can be destroyed during a co_await. This pointer then turns null, and the run
    // must end without touching a member.
    const QPointer<MatchScreen> screen(this);
    const MatchScreenPolicy policy = m_policy;
    setLoadingStatus(systemLocalizedString(policy.fetchingKey));

    const FetchedPlaylist fetched = co_await fetchPlaylist(playlistId);
    if (!screen)
        co_return;
    // The earlier session has not been replaced yet, so a failed fetch leaves it in place.
    if (fetched.error) {
        setIsLoading(false);
        setErrorMessage(*fetched.error);
        co_return;
    }
    const qsizetype n = fetched.tracks.size();
    setLoadingStatus(localizedCount(policy.fetchedKey, n));
    // Has no owner until setSession makes it a child of the screen. The review opens with its name
    // and track total before the first result is there.
    auto *session = new PlaylistImportSession();
    session->setPlaylistName(fetched.name);
    session->setPlaylistOwner(fetched.owner);
    session->setTotalTracks(n);
    setSession(session);
    // leavePlaylist can drop the session during the run, and late batches then have nowhere to go.
    const QPointer<PlaylistImportSession> runSession(session);

    setLoadingStatus(systemLocalizedString(QStringLiteral("spotify_loading_library")));
    libraryLoadStarted();
    librarysources::LibraryLoadOptions options;
    options.logPrefix = policy.logPrefix;
    options.musicAppPass = policy.musicAppSource;
    options.collectWarnings = policy.libraryFigures;
    librarysources::LibraryServices *readers = library();
    if (!readers) {
        setIsLoading(false);
        setLoadingStatus(QString());
        co_return;
    }
    const librarysources::LocalLibraryLoader loader(options, *readers);
    // The source is read here, after the fetch, so a choice made while the playlist was loading
    // still counts.
    const librarysources::LibraryLoadResult library =
        co_await loader.load(librarySourceOf(m_selectedMatchSource), libraryLocations());
    if (!screen)
        co_return;
    libraryLoadFinished(library.tracks.size(), library.warnings);
    if (policy.libraryFigures)
        logLine(QStringLiteral("Spotify-Tracks: %1, DJ-Library: %2").arg(n).arg(library.tracks.size()));
    if (!library.unreadable.isEmpty()) {
        // Matched against what could be read, every track of the unread
        // library would show as not in it: no review, the reason instead.
        setSession(nullptr);
        setIsLoading(false);
        setLoadingStatus(QString());
        setErrorMessage(
            screenText(QStringLiteral("match_library_unreadable")).arg(library.unreadable.join(QStringLiteral("; "))));
        co_return;
    }

    // Ends the run before the engine starts, which also keeps n above zero for the progress
    // division below.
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
        // Session and screen are tested apart: once the review is left, results are dropped while
        // progress goes on. With 40 tracks, 10 matched set the progress to 0.25.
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

// A task that finishes at once, for the playlist callback when the screen is gone.
QCoro::Task<void> MatchScreen::noStep()
{
    co_return;
}

QCoro::Task<void> MatchScreen::importMatchResultsTask()
{
    // Nothing to import, an import already running or no event session ends the call without a
    // message.
    if (!m_session || m_session->results().isEmpty() || isImporting() || !m_eventSession)
        co_return;
    MatchImportCalls *calls = importCalls();
    if (!calls)
        co_return;
    MatchImports *imports = ui::handedIn(m_imports.get(), this, "imports", errorLine());
    if (!imports)
        co_return;
    // The records and names are taken now; the import runs in the session's
    // imports and goes on when the screen goes away.
    const QPointer<MatchScreen> screen(this);
    // The DJ may go back and match another playlist meanwhile: the result
    // and the playlist found again belong to this session's review only.
    const QPointer<PlaylistImportSession> importedSession(m_session);
    // Screen and session must both still exist and belong together; after a switch to another
    // playlist the last test fails.
    const std::function<bool()> stillShown = [screen, importedSession] {
        return screen && importedSession && screen->session() == importedSession.data();
    };
    const MatchScreenPolicy policy = m_policy;
    MatchImportInput input;
    input.playlistName = m_session->playlistName();
    input.records = uploadRecords(m_session->results(), policy.upload, m_selectedMatchSource);
    input.streamingSource = policy.upload.streamingSource;

    // A new import never shows the result of an earlier one.
    setImportResult(std::nullopt);
    // Checked before setIsImporting, so that there is no flag to take back on this way out.
    if (!fitsServerLibrary(input.records.size(), m_serverTrackCount)) {
        setErrorMessage(screenText(QStringLiteral("spotify_import_limit_exceeded")));
        co_return;
    }
    setIsImporting(true);
    setErrorMessage(QString());
    input.libraryName = libraryNameToSend(m_libraryName);
    // Every call names the event active now.
    if (m_settings)
        input.ticket = live::EventTicket(*m_settings);
    // Copied because input is moved into the import, while the success text needs the name
    // afterwards.
    const QString playlistName = input.playlistName;
    input.afterPlaylistCreated = [screen, importedSession](qint64 playlistId) {
        return screen ? screen->afterPlaylistCreated(screen, importedSession, playlistId) : noStep();
    };

    const MatchImportOutcome outcome = co_await imports->importResults(std::move(input), *calls);
    if (!screen)
        co_return;
    if (outcome.error) {
        setErrorMessage(*outcome.error);
        setIsImporting(false);
        co_return;
    }
    // Raised even when another playlist is shown by now, because the tracks are in the event
    // either way and the next limit check counts them: 100 held and 40 imported make 140.
    setServerTrackCount(serverTrackCount() + outcome.imported);
    if (stillShown())
        setImportResult(localizedCount(policy.importSuccessKey, outcome.imported).arg(playlistName));
    setIsImporting(false);
    importFinished();
}

bool MatchScreen::isImporting() const
{
    return m_isImporting || (m_imports && m_imports->isRunning());
}

void MatchScreen::setImports(MatchImports *imports)
{
    if (!m_imports.reset(imports))
        return;
    // An import an earlier showing of the screen started keeps this one busy.
    m_imports.connect(&MatchImports::runningChanged, [this] {
        Q_EMIT isImportingChanged();
        Q_EMIT importStatusChanged();
    });
    // The new object may already be running, so the import state is signalled along with the
    // exchange.
    Q_EMIT importsChanged();
    Q_EMIT isImportingChanged();
    Q_EMIT importStatusChanged();
}

SpotifyTrack streamingTrackOf(const AppleMusicTrack &track)
{
    SpotifyTrack out;
    out.id = track.id;
    out.title = track.title;
    out.artist = track.artist;
    // The source track has one artist text, which becomes the single entry of the list.
    out.allArtists = QStringList {track.artist};
    out.album = track.album;
    out.durationMs = track.durationMs;
    out.isrc = track.isrc;
    return out;
}

QCoro::Task<FetchedPlaylist> StreamingPlaylists::spotifyPlaylist(QString playlistId)
{
    FetchedPlaylist out;
    const auto fetched = co_await m_spotify.fetchPlaylist(playlistId);
    // A failure comes back as text in error with the other fields left unset; runTask tests error
    // before it reads them.
    if (!fetched) {
        out.error = fetched.failure().description();
        co_return out;
    }
    out.name = fetched->name;
    out.owner = fetched->ownerName;
    out.tracks = fetched->tracks;
    co_return out;
}

QCoro::Task<FetchedPlaylist> StreamingPlaylists::musicLibraryPlaylist(QString playlistId, QString libraryPath)
{
    FetchedPlaylist out;
    const auto fetched = co_await m_appleMusic.fetchLibraryTracks(playlistId, libraryPath);
    // The result is a variant: the error is ruled out here, so std::get below finds the tracks.
    if (const auto *error = std::get_if<matching::ITunesLibraryError>(&fetched)) {
        out.error = error->description();
        co_return out;
    }
    const auto &tracks = std::get<matching::AppleMusicLibraryTracks>(fetched);
    out.name = tracks.playlistName;
    out.owner = QStringLiteral("Apple Music");
    for (const AppleMusicTrack &track : tracks.tracks)
        out.tracks.append(streamingTrackOf(track));
    co_return out;
}

} // namespace jukora::matchscreens

#include "moc_MatchScreen.cpp"

