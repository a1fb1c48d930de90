/*
 * Runs the Spotify side of the match screen: signs in, lists the DJ's playlists, starts a match
 * from a link or a chosen playlist, and exports the finished session to Spotify or Apple Music.
 * The run, review and import live in MatchScreen, which calls back here through virtuals to fetch
 * the playlist, report library figures and find the server playlist an import made. Network work
 * is done in coroutines that hold the screen by QPointer and check it after each wait before
 * writing to it. Playlist loads also carry a generation number, raised by a newer load, a sign-out
 * or a change of client, so that a late answer is dropped. Export results are kept as display
 * texts whose first character tells success from failure, and the buttons and the status line are
 * derived from them.
 */
#include "SpotifyMatchView.h"

#include "model/SettingsStore.h"
#include "matching/AppleMusicService.h"
#include "matching/SpotifyService.h"
#include "model/LocalizedString.h"
#include "ui/HandedIn.h"

#include <QUrl>

namespace jukora::matchscreens {

namespace {

// Puts the failure prefix first, so isSuccess() sees that prefix and not the first character of
// the detail text.
QString exportFailure(const QString &text)
{
    return localizedString(QStringLiteral("match_export_failed_prefix")) + text;
}

// The text itself carries the verdict: it counts as a success only when it begins with the check
// mark U+2713. A translated success text must therefore keep that mark as its first character, or
// the export could be repeated and the line would show as a failure.
bool isSuccess(const std::optional<QString> &result)
{
    return result && result->startsWith(QChar(0x2713));
}

// The screen's sheets are made anew for each showing: the one shown before
// goes, and `make` gives the new one (or nothing while hidden).
template <typename Sheet, typename Make>
void renewSheet(QPointer<Sheet> &sheet, bool show, Make make)
{
    // deleteLater() and not delete, because the sheet may be the sender of the signal that led
    // here, as when the close button of the missing tracks sheet hides it.
    if (sheet)
        sheet->deleteLater();
    sheet = show ? make() : nullptr;
}

} // namespace

// Chooses the text from tracks sent and tracks taken. With 10 given and 8 added it is the "done"
// text for 8 plus the note for 2 not transferred; 10 and 0 gives a failure, and 0 given reports
// that there was nothing to export.
QString spotifyExportText(qint64 given, qint64 added, const QString &playlistName)
{
    if (given < 1)
        return localizedString(QStringLiteral("spotify_export_no_tracks"));
    if (added < 1)
        return exportFailure(localizedCount(QStringLiteral("spotify_export_none_taken"), given));
    QString text = localizedCount(QStringLiteral("spotify_export_done"), added).arg(playlistName);
    // The note gets its number before it is appended, so a "%1" inside the playlist name is not
    // taken for a placeholder.
    if (added < given)
        text += localizedString(QStringLiteral("spotify_export_not_transferred")).arg(given - added);
    return text;
}

bool isLoadableCoverUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty()
        && (parsed.scheme() == QLatin1String("https") || parsed.scheme() == QLatin1String("http"));
}

// Called while the base's constructor arguments are made, so it must not touch any member of the
// screen.
MatchScreenPolicy SpotifyMatchView::spotifyPolicy()
{
    MatchScreenPolicy policy;
    policy.logPrefix = QStringLiteral("[SpotifyMatch] ");
    policy.preferenceKey = QStringLiteral("spotifyMatchSource");
    policy.musicAppSource = true;
    policy.libraryFigures = true;
    policy.emptyPlaylistIsError = true;
    policy.upload = {QStringLiteral("spotify"), QString()};
    policy.metaKey = QStringLiteral("spotify_playlist_meta");
    policy.metaWithOwner = true;
    policy.importSuccessKey = QStringLiteral("spotify_import_success");
    policy.fetchingKey = QStringLiteral("spotify_loading_playlist");
    policy.fetchedKey = QStringLiteral("spotify_loaded_tracks");
    return policy;
}

SpotifyMatchView::SpotifyMatchView(QObject *parent)
    : MatchScreen(spotifyPolicy(), QStringLiteral("Spotify"), parent)
{
    // The export buttons depend on the session and the import state, which the base owns, so its
    // change signal is passed on as exportChanged. The connection goes one way; nothing here
    // answers exportChanged with importStatusChanged.
    connect(this, &MatchScreen::importStatusChanged, this, &SpotifyMatchView::exportChanged);
}

SpotifyMatchView::SpotifyMatchView(MatchScreenServices services, QObject *parent)
    : SpotifyMatchView(parent)
{
    // In this body a virtual call already reaches this class's servicesReplaced(); from the base's
    // constructor it would not.
    ownServices(std::move(services));
}

// Moves the signal connections from the old client to the new one. The same client again changes
// nothing, so connections are not doubled and a running load is kept.
void SpotifyMatchView::servicesReplaced(const MatchScreenServices &old)
{
    Q_UNUSED(old)
    matching::SpotifyService *spotify = services().spotify;
    if (spotify == m_spotify)
        return;
    if (m_spotify)
        disconnect(m_spotify, nullptr, this, nullptr);
    m_spotify = spotify;
    if (spotify) {
        connect(spotify, &matching::SpotifyService::isLoggedInChanged, this, &SpotifyMatchView::spotifyChanged);
        // canExportToSpotify() asks isLoggedIn(), so a sign-in or sign-out also has to refresh the
        // export buttons.
        connect(spotify, &matching::SpotifyService::isLoggedInChanged, this, &SpotifyMatchView::exportChanged);
        connect(spotify, &matching::SpotifyService::userNameChanged, this, &SpotifyMatchView::spotifyChanged);
    }
    ++m_playlistLoadGeneration; // a load still under way belongs to the other client
    // The outdated load returns without touching this flag, so it is cleared here or the busy
    // state would stay.
    setIsLoadingPlaylists(false);
    Q_EMIT spotifyChanged();
    Q_EMIT exportChanged();
}

// For actions: a missing client is reported in the error line. Plain getters read m_spotify
// directly, so that a binding does not raise an error by being evaluated.
matching::SpotifyService *SpotifyMatchView::spotify()
{
    return ui::handedIn(m_spotify.data(), this, "spotify", errorLine());
}

void SpotifyMatchView::setUrlInput(const QString &text)
{
    if (text == m_urlInput)
        return;
    m_urlInput = text;
    Q_EMIT urlInputChanged();
}

void SpotifyMatchView::setUserPlaylists(QList<SpotifyPlaylistInfo> playlists)
{
    // The rows are made once per list: every binding that reads the property
    // (the grid and its visibility) gets the same list without rebuilding it.
    m_userPlaylists = std::move(playlists);
    m_userPlaylistItems.clear();
    m_userPlaylistItems.reserve(m_userPlaylists.size());
    for (const SpotifyPlaylistInfo &playlist : std::as_const(m_userPlaylists)) {
        // A missing cover and one that cannot be loaded both reach the row as an empty string, so
        // a layout has one case to test.
        const QString image = playlist.imageUrl.value_or(QString());
        m_userPlaylistItems.append(QVariantMap {
            {QStringLiteral("id"), playlist.id},
            {QStringLiteral("name"), playlist.name},
            {QStringLiteral("ownerName"), playlist.ownerName},
            {QStringLiteral("trackCountText"), localizedCount(QStringLiteral("spotify_playlist_track_count"), playlist.trackCount)},
            {QStringLiteral("imageUrl"), isLoadableCoverUrl(image) ? image : QString()},
        });
    }
    Q_EMIT userPlaylistsChanged();
}

void SpotifyMatchView::setIsLoadingPlaylists(bool value)
{
    if (value == m_isLoadingPlaylists)
        return;
    m_isLoadingPlaylists = value;
    Q_EMIT isLoadingPlaylistsChanged();
}

void SpotifyMatchView::setShowSpotifyDevGuide(bool show)
{
    if (show == m_showSpotifyDevGuide)
        return;
    m_showSpotifyDevGuide = show;
    Q_EMIT showSpotifyDevGuideChanged();
}

QString SpotifyMatchView::libraryStatusLine() const
{
    // "All" is a word of the DJ's language; the others are the programs' names.
    const QString source = selectedMatchSource() == MatchSource::all ? localizedString(QStringLiteral("Alle"))
                                                                     : selectedMatchSourceText();
    if (m_libraryTracksLoaded == 0)
        return localizedString(QStringLiteral("spotify_library_none_loaded")).arg(source);
    return localizedCount(QStringLiteral("spotify_library_loaded"), m_libraryTracksLoaded).arg(source);
}

void SpotifyMatchView::setShowExportSheet(bool show)
{
    if (show == m_showExportSheet)
        return;
    m_showExportSheet = show;
    // For the playlist the import made; a run still under way when the sheet
    // closes carries on (it belongs to its run object).
    playlists::PlaylistExportTargets *targets
        = show && m_importedPlaylist ? ui::handedIn(m_exportTargets, this, "exportTargets", errorLine()) : nullptr;
    // `make` runs only when `targets` is set, and that requires an imported playlist, so both
    // dereferences in it hold. Without an imported playlist the targets are not even asked for,
    // and no error is raised.
    renewSheet(m_exportSheet, targets != nullptr, [this, targets] {
        return playlists::PlaylistExportSheet::create(*m_importedPlaylist, settings(), *targets, this);
    });
    Q_EMIT exportChanged();
}

bool SpotifyMatchView::showMissingTracksButton() const
{
    return isSuccess(m_appleMusicExportResult) && !m_appleMusicNotFoundTracks.isEmpty();
}

QString SpotifyMatchView::missingTracksLabel() const
{
    return localizedString(QStringLiteral("applemusic_missing_tracks")).arg(m_appleMusicNotFoundTracks.size());
}

void SpotifyMatchView::setShowAppleMusicNotFound(bool show)
{
    if (show == m_showAppleMusicNotFound)
        return;
    m_showAppleMusicNotFound = show;
    // Over the list the last export stored; its close button hides it.
    renewSheet(m_appleMusicNotFoundSheet, show, [this] {
        auto *sheet = new AppleMusicNotFoundSheet(m_appleMusicNotFoundTracks, this);
        connect(sheet, &AppleMusicNotFoundSheet::dismissRequested, this, [this] { setShowAppleMusicNotFound(false); });
        return sheet;
    });
    Q_EMIT exportChanged();
}

// A success blocks a second export, which would make another playlist of the same session; a
// failure does not, so the DJ can try again.
bool SpotifyMatchView::canExportToSpotify() const
{
    return session() && results()->rowCount() > 0 && !isImporting() && !m_isExportingToSpotify
        && !isSuccess(m_spotifyExportResult) && isLoggedIn();
}

// Follows the Spotify rule but asks for no sign-in.
bool SpotifyMatchView::canExportToAppleMusic() const
{
    return session() && results()->rowCount() > 0 && !isImporting() && !m_isExportingToAppleMusic
        && !isSuccess(m_appleMusicExportResult);
}

bool SpotifyMatchView::isLoggedIn() const
{
    return m_spotify && m_spotify->isLoggedIn();
}

// Signed in without a known name still gives the general subtitle; the client's userNameChanged
// refreshes the line later.
QString SpotifyMatchView::loggedInLine() const
{
    if (isLoggedIn() && m_spotify->userName())
        return localizedString(QStringLiteral("spotify_logged_in_as")).arg(*m_spotify->userName());
    return localizedString(QStringLiteral("spotify_own_playlists_subtitle"));
}

bool SpotifyMatchView::hasClientId() const
{
    return settings() && !settings()->current().spotifyClientId.isEmpty();
}

QString SpotifyMatchView::redirectUri()
{
    return QString::fromLatin1(matching::SpotifyService::kRedirectUri);
}

// An Apple Music result goes before a Spotify one, whichever came last, and either hides the
// base's import result and summary.
QVariantMap SpotifyMatchView::importStatusLine() const
{
    for (const std::optional<QString> *result : {&m_appleMusicExportResult, &m_spotifyExportResult}) {
        if (*result)
            return {{QStringLiteral("text"), **result},
                    {QStringLiteral("kind"), isSuccess(*result) ? QStringLiteral("success") : QStringLiteral("failure")}};
    }
    return MatchScreen::importStatusLine();
}

// Once an import has left a result text, another import is refused for as long as that text is
// present.
bool SpotifyMatchView::canImport() const
{
    return MatchScreen::canImport() && !importResultText();
}

void SpotifyMatchView::importFromURL()
{
    const std::optional<QString> trimmed = libraryNameToSend(m_urlInput);
    // Input that yields no text goes on as an empty string, so the ID check below decides what is
    // invalid.
    const QString text = trimmed.value_or(QString());
    logLine(QStringLiteral("URL input: '") + escapedForLog(text) + QLatin1Char('\''));
    matching::SpotifyService *spotify = this->spotify();
    if (!spotify)
        return;
    const std::optional<QString> id = spotify->extractPlaylistId(text);
    if (!id) {
        logLine(QStringLiteral("extractPlaylistId returned nil"));
        setErrorMessage(localizedString(QStringLiteral("spotify_error_invalid_url")));
        return;
    }
    logLine(QStringLiteral("Extracted playlist ID: ") + *id);
    startMatch(*id);
}

void SpotifyMatchView::choosePlaylist(const QString &playlistId)
{
    startMatch(playlistId);
}

void SpotifyMatchView::appeared()
{
    // A QCoro task starts at once and carries on when its Task object is dropped, so this returns
    // at the first wait.
    appearedTask();
}

// The stored sign-in may still be on its way from the secret store; its
// answer counts only for the client the screen still shows.
QCoro::Task<void> SpotifyMatchView::appearedTask()
{
    const QPointer<SpotifyMatchView> screen(this);
    // No error line is passed here: opening the screen is not an action of the DJ, so a missing
    // client is not shown as an error.
    const QPointer<matching::SpotifyService> spotify(ui::handedIn(m_spotify.data(), this, "spotify"));
    if (!spotify)
        co_return;
    co_await spotify->readStoredSignIn();
    if (!screen || !spotify || m_spotify != spotify)
        co_return;
    // A list already loaded is kept when the screen appears again.
    if (isLoggedIn() && m_userPlaylists.isEmpty())
        loadUserPlaylists();
}

void SpotifyMatchView::loadUserPlaylists()
{
    loadUserPlaylistsTask();
}

QCoro::Task<void> SpotifyMatchView::loadUserPlaylistsTask()
{
    // Only the newest load writes: after a sign-out and a sign-in an older
    // answer may belong to the other account.
    const quint64 generation = ++m_playlistLoadGeneration;
    const QPointer<SpotifyMatchView> screen(this);
    matching::SpotifyService *spotify = this->spotify();
    if (!spotify)
        co_return;
    setIsLoadingPlaylists(true);
    setErrorMessage(QString());
    const auto loaded = co_await spotify->fetchUserPlaylists();
    // The screen is tested first because the generation is its member. Example: a load starts as
    // 1, a sign-out raises the counter to 2, and the answer to load 1 is dropped.
    if (!screen || generation != m_playlistLoadGeneration)
        co_return;
    if (loaded) {
        setUserPlaylists(*loaded);
        logLine(QStringLiteral("%1 Playlists geladen").arg(m_userPlaylists.size()));
    } else {
        logLine(QStringLiteral("Playlists laden fehlgeschlagen: ") + loaded.failure().description());
        setErrorMessage(loaded.failure().description());
        // A failure while still signed in keeps the old rows; when the sign-in is gone, the rows
        // of that account go too.
        if (!isLoggedIn() && !m_userPlaylists.isEmpty())
            setUserPlaylists({});
    }
    setIsLoadingPlaylists(false);
}

void SpotifyMatchView::loginAndLoadPlaylists()
{
    if (m_isSigningIn)
        return;
    matching::SpotifyService *spotify = this->spotify();
    if (!spotify)
        return;
    // The lambda captures nothing and takes its values as parameters: these are copied into the
    // coroutine, while captures would die with the lambda object at the end of this statement.
    [](QPointer<SpotifyMatchView> screen, matching::SpotifyService *spotify) -> QCoro::Task<void> {
        screen->m_isSigningIn = true;
        Q_EMIT screen->spotifyChanged();
        const matching::SpotifyStatus signedIn = co_await spotify->login();
        if (!screen)
            co_return;
        screen->m_isSigningIn = false;
        Q_EMIT screen->spotifyChanged();
        if (!signedIn) {
            // A sign-in the DJ abandoned in the browser (or that timed out)
            // is no error to show.
            if (!signedIn.failure().authorizationFailure())
                screen->setErrorMessage(signedIn.failure().description());
            co_return;
        }
        co_await screen->loadUserPlaylistsTask();
    }(QPointer<SpotifyMatchView>(this), spotify);
}

// Only asks the client to stop. The sign-in flag is cleared by the coroutine in
// loginAndLoadPlaylists() when login() returns.
void SpotifyMatchView::cancelSignIn()
{
    if (m_isSigningIn && m_spotify)
        m_spotify->cancelLogin();
}

void SpotifyMatchView::logout()
{
    if (matching::SpotifyService *spotify = this->spotify())
        spotify->logout();
    ++m_playlistLoadGeneration; // a load still under way belongs to the old account
    setIsLoadingPlaylists(false);
    // Besides hiding the old account's playlists, the empty list lets appearedTask() load again
    // after the next sign-in.
    setUserPlaylists({});
}

void SpotifyMatchView::exportToSpotify()
{
    // The full set of conditions is checked here; the task itself only makes sure of a session and
    // a client.
    if (canExportToSpotify())
        exportToSpotifyTask();
}

QCoro::Task<void> SpotifyMatchView::exportToSpotifyTask()
{
    if (!session())
        co_return;
    matching::SpotifyService *spotify = this->spotify();
    if (!spotify)
        co_return;
    const QPointer<SpotifyMatchView> screen(this);
    // Name and IDs are copied before the wait, since the session may be replaced during it. Every
    // result is sent by its Spotify ID, whether or not a local match was found.
    const QString name = session()->playlistName();
    QStringList ids;
    for (const PlaylistMatchResult &result : session()->results())
        ids.append(result.spotifyTrack.id);
    // Set before the wait, because the event loop keeps running and a second click must find
    // canExportToSpotify() false.
    m_isExportingToSpotify = true;
    m_spotifyExportResult.reset();
    setErrorMessage(QString());
    Q_EMIT exportChanged();
    const auto created = co_await spotify->createPlaylist(name, ids);
    if (!screen)
        co_return;
    m_spotifyExportResult = created ? spotifyExportText(ids.size(), *created, name)
                                    : exportFailure(created.failure().description());
    m_isExportingToSpotify = false;
    Q_EMIT exportChanged();
    Q_EMIT importStatusChanged();
}

void SpotifyMatchView::exportToAppleMusic()
{
    if (canExportToAppleMusic())
        exportToAppleMusicTask();
}

QCoro::Task<void> SpotifyMatchView::exportToAppleMusicTask()
{
    if (!session())
        co_return;
    const QPointer<SpotifyMatchView> screen(this);
    const QString name = session()->playlistName();
    QList<matching::AppleMusicExportTrack> tracks;
    for (const PlaylistMatchResult &result : session()->results())
        tracks.append({result.spotifyTrack.isrc, result.spotifyTrack.title, result.spotifyTrack.artist});
    const qsizetype total = tracks.size();
    // A missing service is shown as a failed export in the status line, not in the error line, and
    // the function ends before the busy flag is set.
    matching::AppleMusicService *appleMusic
        = ui::handedIn(services().appleMusic, this, "appleMusic", [this](const QString &text) {
              m_appleMusicExportResult = exportFailure(text);
              Q_EMIT exportChanged();
              Q_EMIT importStatusChanged();
          });
    if (!appleMusic)
        co_return;
    m_isExportingToAppleMusic = true;
    m_appleMusicExportResult.reset();
    // Emptied before the new export, so the button cannot offer the previous export's missing
    // tracks.
    m_appleMusicNotFoundTracks.clear();
    setErrorMessage(QString());
    Q_EMIT exportChanged();
    const auto exported = co_await appleMusic->exportTracksToAppleMusic(name, tracks);
    if (!screen)
        co_return;
    if (const auto *result = std::get_if<matching::AppleMusicExportResult>(&exported)) {
        if (result->added < 1) {
            m_appleMusicExportResult = localizedString(QStringLiteral("applemusic_export_none_found")).arg(total);
        } else {
            // The two numbers fill the placeholders in order: 7 of 10 tracks added puts 7 in the
            // first and 10 in the second. The unavailable count then comes from the list, not from
            // a subtraction.
            QString text = localizedString(QStringLiteral("applemusic_export_done")).arg(result->added).arg(total);
            if (!result->notFound.isEmpty())
                text += localizedString(QStringLiteral("applemusic_export_unavailable")).arg(result->notFound.size());
            m_appleMusicExportResult = text;
        }
        // Kept also when nothing was found; the button shows only after a success.
        m_appleMusicNotFoundTracks = result->notFound;
    } else {
        m_appleMusicExportResult = exportFailure(std::get<matching::AppleMusicError>(exported).description());
    }
    m_isExportingToAppleMusic = false;
    Q_EMIT exportChanged();
    Q_EMIT importStatusChanged();
}

QCoro::Task<FetchedPlaylist> SpotifyMatchView::fetchPlaylist(QString playlistId)
{
    FetchedPlaylist out;
    // A missing fetcher is handed back as the playlist's error, so the caller gets it the same way
    // as a failed fetch.
    PlaylistFetcher *playlists
        = ui::handedIn(services().playlists, this, "playlists", [&out](const QString &text) { out.error = text; });
    if (!playlists)
        co_return out;
    co_return co_await playlists->spotifyPlaylist(playlistId);
}

// Clears the warnings but leaves the track count, so libraryStatusLine() shows the previous figure
// until the load ends.
void SpotifyMatchView::libraryLoadStarted()
{
    m_libraryWarnings.clear();
    m_libraryLoadCompleted = false;
    Q_EMIT libraryFiguresChanged();
}

void SpotifyMatchView::libraryLoadFinished(qsizetype tracks, const QStringList &warnings)
{
    m_libraryTracksLoaded = tracks;
    m_libraryLoadCompleted = true;
    // An empty list needs no write, because libraryLoadStarted() has already cleared the old
    // warnings; it therefore has to run before each load ends.
    if (!warnings.isEmpty())
        m_libraryWarnings = warnings;
    Q_EMIT libraryFiguresChanged();
}

QCoro::Task<void> SpotifyMatchView::afterPlaylistCreated(QPointer<MatchScreen> screen, QPointer<PlaylistImportSession> session,
                                                        qint64 playlistId)
{
    // The screen's own members are used only before the wait; afterwards everything goes through
    // `self`, as the screen may be gone by then.
    MatchImportCalls *api = importCalls();
    if (!api)
        co_return;
    const auto playlists = co_await api->fetchPlaylists();
    auto *self = qobject_cast<SpotifyMatchView *>(screen.data());
    // The playlist is kept only if the fetch succeeded and the screen still shows the session it
    // was made from; otherwise it would be offered for the wrong one.
    if (!self || !playlists || !session || self->session() != session.data())
        co_return;
    // Reset first, so an ID that is not in the fetched list leaves no playlist instead of an
    // earlier import's.
    self->m_importedPlaylist.reset();
    for (const ServerPlaylist &playlist : *playlists) {
        if (playlist.id == playlistId) {
            self->m_importedPlaylist = playlist;
            break;
        }
    }
    Q_EMIT self->importedPlaylistChanged();
}

} // namespace jukora::matchscreens

#include "moc_SpotifyMatchView.cpp"
