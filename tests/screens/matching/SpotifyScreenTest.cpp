// The Spotify screen against the Spotify client and a local fake Spotify:
// sign-in by a simulated browser callback, a sign-in cancelled while the
// browser waits, the DJ's playlists, a load that a sign-out overtakes, a
// failed load after a forced sign-out, the export in batches with one batch
// refused, an export that outlives its screen, and the Apple Music export
// with its list of tracks the catalogue did not have.

#include "AppleMusicFakes.h"
#include "MatchFakes.h"

#include "SpotifyMatchView.h"

#include "ScreenRig.h"
#include "HoldingRelay.h"

#include "matching/AppleMusicService.h"
#include "model/LocalizedString.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matchscreens;
using namespace jukora::matchscreens::test;

using jukora::matching::test::SpotifyFixture;
using jukora::test::FakeHttpServer;

namespace {

// Builds one answer of the playlist list from bare names. The id is the name in lower case, so
// "Peak" becomes "peak", and each entry claims three tracks. The page carries no link to a further
// page.
QByteArray playlistsPage(const QStringList &names)
{
    QJsonArray items;
    for (const QString &name : names)
        items.append(QJsonObject {{"id", name.toLower()}, {"name", name}, {"owner", QJsonObject {{"id", "dj"}}},
                                  {"tracks", QJsonObject {{"total", 3}}}, {"collaborative", false}, {"public", true}});
    return matching::test::jsonBytes(QJsonObject {{"items", items}});
}

// Members are destroyed in reverse order, so the screen goes first, then the imports, and only
// then the library, the playlist table, the Spotify fixture and the application it was built from.
// Keep `view` last and `imports` just before it, because the screen holds a bare pointer to the
// imports.
struct SpotifyScreenRig {
    jukora::test::ScreenRig app;
    SpotifyFixture f;
    FixedLibrary library;
    PlaylistTable playlists;
    FakeImportCalls api;
    // The session's Spotify imports, as the application makes them.
    std::unique_ptr<MatchImports> imports;
    // Held by pointer so that a test can destroy the screen alone with reset() while the rest of
    // the rig lives on.
    std::unique_ptr<SpotifyMatchView> view;

    // With `signedIn` the stores are filled as a past sign-in would have left them; without it the
    // test has to sign in itself or go without Spotify.
    explicit SpotifyScreenRig(bool signedIn)
    {
        AppSettings settings = jukora::test::ScreenRig::defaultSettings();
        settings.spotifyClientId = QStringLiteral("client123");
        app.make(settings);
        if (signedIn) {
            // Stored before f.make(), so the service finds the token and the user id whenever it
            // first reads them. The id "dj.user" comes back in the path that the export posts to.
            f.storeRefreshToken("refresh");
            f.preferences.store().setText(QStringLiteral("spotifyUserId"), QStringLiteral("dj.user"));
        }
        matching::SpotifyService &spotify = f.make();
        // The token address answers the exchange of a code as well as a renewal. The access token
        // is good for 3600 seconds, a figure that the forced sign-out test passes by moving the
        // clock.
        f.server.reply("POST", "/api/token", FakeHttpServer::Reply {200, matching::test::tokenBody(QStringLiteral("user-token"), 3600, QStringLiteral("refresh"))});
        f.server.reply("GET", "/v1/me", FakeHttpServer::Reply {200, R"({"id":"dj.user","display_name":"DJ Anna"})"});
        // The set of services is completed before the screen is made from it. Tests that need
        // another client later read the set back from the screen, change one entry and hand it in
        // again.
        MatchScreenServices services = withSpotify(fakeServices(library, api, app.prefs(), playlists), spotify);
        services.appleMusic = &matching::AppleMusicService::shared(); // this system's: not available
        imports = std::make_unique<MatchImports>(*app.session);
        view = std::make_unique<SpotifyMatchView>(services);
        app.handTo(*view);
        // Only a bare pointer is passed; the rig stays the owner of the imports.
        view->setImports(imports.get());
    }
};

// Matches the playlist on the rig's screen, its Apple Music exports going
// through `appleMusic`.
void matchForAppleMusic(SpotifyScreenRig &rig, const FetchedPlaylist &playlist, matching::AppleMusicService &appleMusic)
{
    // The playlist must be in the table before choosePlaylist() asks for it by the key "roof".
    rig.playlists.playlists.insert(QStringLiteral("roof"), playlist);
    // Starting from the screen's present services means that only the Apple Music entry changes.
    // The caller's service is passed by address and must stay alive as long as the screen exports
    // through it.
    MatchScreenServices services = servicesOf(*rig.view);
    services.appleMusic = &appleMusic;
    handServices(*rig.view, services);
    rig.view->choosePlaylist(QStringLiteral("roof"));
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
    // check HasFatalFailure() right afterwards, or they would go on with an unmatched playlist.
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
}

} // namespace

TEST(SpotifyScreen, SignInByCallbackLoadsTheListAndTheGuideShowsItsRedirect)
{
    SpotifyScreenRig rig(false);
    // Registered before the sign-in, because the load of the list follows it without another call
    // from the test.
    rig.f.server.reply("GET", "/v1/me/playlists?limit=50", FakeHttpServer::Reply {200, playlistsPage({"Warmup", "Peak"})});
    EXPECT_TRUE(rig.view->hasClientId());
    EXPECT_FALSE(rig.view->isLoggedIn());
    rig.view->loginAndLoadPlaylists();
    // One wait covers the whole chain of browser callback, code exchange and list, since two
    // playlists can be there only when each step has worked.
    ASSERT_TRUE(waitUntil([&] { return rig.view->userPlaylists().size() == 2; }));
    EXPECT_TRUE(rig.view->isLoggedIn());
    EXPECT_FALSE(rig.view->isLoadingPlaylists());

    // What the guide's step 2 shows is what the sign-in sent.
    const QUrlQuery asked(rig.f.authorization.lastAddress);
    // The address holds the redirect percent-encoded, so it is decoded fully before it is compared
    // with the plain text.
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), SpotifyMatchView::redirectUri());
    // OAuth wants the same redirect in the code exchange as in the authorization request. The flag
    // is gathered with |= over the token requests, so one that carries it is enough, wherever it
    // stands among them.
    bool exchangeSentIt = false;
    for (const FakeHttpServer::Request &request : rig.f.server.requests()) {
        if (request.target == "/api/token")
            exchangeSentIt |= QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                == SpotifyMatchView::redirectUri();
    }
    EXPECT_TRUE(exchangeSentIt);

    // A sign-in the DJ abandons in the browser shows nothing.
    rig.view->logout();
    // The sign-out comes first so that the abandoned attempt starts from a signed-out screen with
    // an empty list.
    rig.f.authorization.error = QStringLiteral("cancelled");
    rig.view->loginAndLoadPlaylists();
    // The end of the attempt is the only thing to wait for here, as neither a message nor a list
    // is meant to appear.
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isSigningIn(); }));
    EXPECT_TRUE(rig.view->errorMessage().isEmpty());
    EXPECT_TRUE(rig.view->userPlaylists().isEmpty());
}

TEST(SpotifyScreen, ASignInCancelledWhileTheBrowserWaitsIsSilent)
{
    SpotifyScreenRig rig(false);
    rig.f.authorization.waits = true;
    rig.view->loginAndLoadPlaylists();
    // The cancel must hit a sign-in that is already waiting for the browser; without this wait it
    // could come before the browser step has begun.
    ASSERT_TRUE(waitUntil([&] { return rig.f.authorization.isWaiting(); }));
    EXPECT_TRUE(rig.view->isSigningIn());
    // The spy starts after the sign-in has begun, so it counts only the signals from the cancel
    // onwards.
    QSignalSpy changes(rig.view.get(), &SpotifyMatchView::spotifyChanged);

    rig.view->cancelSignIn();
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isSigningIn(); }));
    EXPECT_GE(changes.count(), 1); // the button turns back into the sign-in
    EXPECT_FALSE(rig.view->isLoggedIn());
    EXPECT_TRUE(rig.view->errorMessage().isEmpty());
    EXPECT_TRUE(rig.f.server.requests().isEmpty()); // no code was exchanged

    // The button works again: the next sign-in goes through.
    rig.f.authorization.waits = false;
    rig.f.server.reply("GET", "/v1/me/playlists?limit=50", FakeHttpServer::Reply {200, playlistsPage({"Warmup"})});
    rig.view->loginAndLoadPlaylists();
    ASSERT_TRUE(waitUntil([&] { return rig.view->userPlaylists().size() == 1; }));
    EXPECT_TRUE(rig.view->isLoggedIn());
}

TEST(SpotifyScreen, OnlyTheNewestPlaylistLoadApplies)
{
    SpotifyScreenRig rig(true);
    rig.f.server.reply("GET", "/v1/me/playlists?limit=50", FakeHttpServer::Reply {200, playlistsPage({"Old account"})});
    rig.view->appeared(); // signed in, no list yet: loads
    // The loading state is on as soon as appeared() returns, before the event loop has run, so the
    // sign-out below surely falls into a running load.
    EXPECT_TRUE(rig.view->isLoadingPlaylists());
    rig.view->logout(); // before the answer arrives
    EXPECT_FALSE(rig.view->isLoadingPlaylists());
    // A waitUntil() would return at once, because the list is empty already. The fixed wait keeps
    // the event loop running, which gives the late answer its chance to arrive and be applied
    // wrongly.
    QTest::qWait(100); // a short look: the old account's late list is not applied
    EXPECT_TRUE(rig.view->userPlaylists().isEmpty());
    EXPECT_FALSE(rig.view->isLoadingPlaylists());
}

TEST(SpotifyScreen, AFailedLoadAfterAForcedSignOutEmptiesTheList)
{
    SpotifyScreenRig rig(true);
    rig.f.server.reply("GET", "/v1/me/playlists?limit=50", FakeHttpServer::Reply {200, playlistsPage({"Mine"})});
    // waitFor() runs the event loop until the task has ended, so the list can be checked on the
    // next line without polling.
    QCoro::waitFor(rig.view->loadUserPlaylistsTask());
    // The empty list at the end of the test proves something only if the list was filled before.
    ASSERT_EQ(rig.view->userPlaylists().size(), 1);

    // The token is refused and cannot be renewed: the client signs out.
    rig.f.server.reply("GET", "/v1/me/playlists?limit=50", FakeHttpServer::Reply {401, R"({"error":{"status":401,"message":"expired"}})"});
    rig.f.server.reply("POST", "/api/token", FakeHttpServer::Reply {400, R"({"error":"invalid_grant"})"});
    // 7200 seconds are twice the token's lifetime of 3600, so the stored access token has run out
    // and the refused renewal comes into play.
    rig.f.clock = rig.f.clock.addSecs(7200);
    QCoro::waitFor(rig.view->loadUserPlaylistsTask());
    EXPECT_FALSE(rig.view->isLoggedIn());
    // Unlike a cancelled sign-in, a forced sign-out is reported to the DJ, and the list of the
    // lost account goes with it.
    EXPECT_FALSE(rig.view->errorMessage().isEmpty());
    EXPECT_TRUE(rig.view->userPlaylists().isEmpty());
}

TEST(SpotifyScreen, ExportInBatchesShowsARefusedBatch)
{
    SpotifyScreenRig rig(true);
    FetchedPlaylist playlist;
    playlist.name = QStringLiteral("Big Night");
    playlist.owner = QStringLiteral("dj");
    // 150 tracks do not fit into one batch of 100, so the export needs a full batch and a rest of
    // 50.
    for (int i = 0; i < 150; ++i)
        playlist.tracks.append(streamingTrack(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i), QStringLiteral("A")));
    rig.playlists.playlists.insert(QStringLiteral("big"), playlist);
    rig.view->choosePlaylist(QStringLiteral("big"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
    ASSERT_TRUE(rig.view->canExportToSpotify());

    // The id "made" in this answer becomes part of the path to which the tracks are posted.
    rig.f.server.reply("POST", "/v1/users/dj.user/playlists", FakeHttpServer::Reply {201, R"({"id":"made"})"});
    // The two replies for the same path are used in the order of their registration: the first
    // batch is accepted, the second gets the 500.
    rig.f.server.reply("POST", "/v1/playlists/made/tracks", FakeHttpServer::Reply {201, R"({"snapshot_id":"a"})"});
    rig.f.server.reply("POST", "/v1/playlists/made/tracks", FakeHttpServer::Reply {500, "{}"});
    // Drops the record of past requests but not the replies registered above, which the export
    // still needs.
    rig.f.server.clear();
    QCoro::waitFor(rig.view->exportToSpotifyTask());
    QList<qsizetype> batches;
    for (const FakeHttpServer::Request &request : rig.f.server.requests()) {
        if (request.target == "/v1/playlists/made/tracks")
            batches.append(QJsonDocument::fromJson(request.body)["uris"].toArray().size());
    }
    // Both sizes are recorded although the second batch failed, because the server notes a request
    // whatever it answers.
    EXPECT_EQ(batches, (QList<qsizetype> {100, 50}));
    EXPECT_EQ(rig.view->spotifyExportResult(),
              QStringLiteral("✓ 100 Tracks in Spotify-Playlist \"Big Night\" exportiert · 50 nicht übertragen"));
    EXPECT_EQ(rig.view->importStatusLine().value(QStringLiteral("kind")).toString(), QStringLiteral("success"));
    // A partly refused export counts as done: its line reports success with the 50 missing tracks
    // named, and the button closes.
    EXPECT_FALSE(rig.view->canExportToSpotify());

    // Apple Music cannot be reached here: a failure, the button stays usable.
    QCoro::waitFor(rig.view->exportToAppleMusicTask());
    // Only the fixed beginning is compared, as the rest of the text depends on the reason for the
    // failure.
    EXPECT_TRUE(rig.view->appleMusicExportResult().startsWith(QStringLiteral("Export fehlgeschlagen: ")));
    // The status line showed the Spotify success until now; the later Apple Music failure takes
    // its place.
    EXPECT_EQ(rig.view->importStatusLine().value(QStringLiteral("kind")).toString(), QStringLiteral("failure"));
    EXPECT_TRUE(rig.view->canExportToAppleMusic());
}

TEST(SpotifyScreen, AnExportOutlivesItsScreen)
{
    SpotifyScreenRig rig(true);
    FetchedPlaylist playlist;
    playlist.name = QStringLiteral("Late Set");
    // Three tracks fit into one batch, so the full export is exactly two requests: create the
    // playlist, add the tracks.
    for (int i = 0; i < 3; ++i)
        playlist.tracks.append(streamingTrack(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i), QStringLiteral("A")));
    rig.playlists.playlists.insert(QStringLiteral("late"), playlist);
    rig.view->choosePlaylist(QStringLiteral("late"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));

    // The screen's client talks to the fake Spotify through a relay that can
    // keep the answers back; the token is fetched before the relay holds.
    jukora::test::HoldingRelay relay(quint16(QUrl(rig.f.server.baseUrl()).port()));
    matching::SpotifyEndpoints endpoints;
    endpoints.accounts = QUrl(relay.baseUrl());
    endpoints.api = QUrl(relay.baseUrl());
    // A second client over the same secrets, preferences and browser fake. It finds the stored
    // refresh token and differs from the rig's client only in that its addresses lead through the
    // relay.
    matching::SpotifyService spotify({*rig.f.secrets, rig.f.preferences.store(), rig.f.authorization, endpoints});
    ASSERT_TRUE(QCoro::waitFor(spotify.ensureValidToken()).ok());
    handServices(*rig.view, withSpotify(servicesOf(*rig.view), spotify));
    rig.f.server.reply("POST", "/v1/users/dj.user/playlists", FakeHttpServer::Reply {201, R"({"id":"late"})"});
    rig.f.server.reply("POST", "/v1/playlists/late/tracks", FakeHttpServer::Reply {201, R"({"snapshot_id":"a"})"});
    // Removes the token request from the record, so that the counts below see the export's
    // requests alone.
    rig.f.server.clear();
    relay.hold();

    // The DJ leaves while the playlist's creation is unanswered.
    QCoro::Task<void> exporting = rig.view->exportToSpotifyTask();
    // Held bytes mean that the server has already answered and only the relay keeps the answer
    // back. The creation is thus known to the server while the export still waits for it.
    ASSERT_TRUE(waitUntil([&] { return relay.heldBytes() > 0; }));
    EXPECT_EQ(rig.f.server.requestLines(), QStringList {QStringLiteral("POST /v1/users/dj.user/playlists")});
    // Destroys the screen in the middle of the export. From here on the running task must not
    // touch it; the imports in the rig live on.
    rig.view.reset();
    relay.release();
    // A task can be moved but not copied, so it is handed over for good.
    QCoro::waitFor(std::move(exporting));

    // The export went on to its end: the tracks went into the new playlist.
    ASSERT_EQ(rig.f.server.requests().size(), 2);
    const FakeHttpServer::Request &added = rig.f.server.requests().at(1);
    EXPECT_EQ(added.line(), QStringLiteral("POST /v1/playlists/late/tracks"));
    EXPECT_EQ(QJsonDocument::fromJson(added.body)["uris"].toArray().size(), 3);
}

TEST(SpotifyScreen, AppleMusicExportKeepsWhatTheCatalogueDidNotHave)
{
    // 25 tracks; the catalogue has those the case lets through.
    struct Case {
        const char *name;
        // Takes the track's index, from 0 to 24, and tells whether the fake catalogue gets that
        // song.
        std::function<bool(int)> inCatalogue;
        bool authorized;
        QString result;
        // Stays 0 when access is refused: nothing was looked up, so nothing counts as not found.
        qsizetype notFound;
        // True only when some tracks were exported and some were missing. With all 25 missing the
        // result line says so and the button stays away.
        bool missingButton;
        // True where nothing reached Apple Music; an export that went through, even in part,
        // closes the button.
        bool canExportAgain;
    };
    // In "every fifth missing" the indexes 4, 9, 14, 19 and 24 are left out, which gives 20 of 25
    // exported and 5 not found.
    const Case cases[] = {
        {"all found", [](int) { return true; }, true, QStringLiteral("✓ 25/25 Tracks in Apple Music exportiert"), 0, false, false},
        {"every fifth missing", [](int i) { return i % 5 != 4; }, true,
         QStringLiteral("✓ 20/25 Tracks in Apple Music exportiert · 5 nicht verfügbar"), 5, true, false},
        {"none found", [](int) { return false; }, true, QStringLiteral("Keine der 25 Tracks im Apple Music Katalog gefunden"), 25,
         false, true},
        {"access refused", [](int) { return true; }, false,
         QStringLiteral("Export fehlgeschlagen: ") + localizedString(QStringLiteral("applemusic_error_not_authorized")), 0, false, true},
    };
    for (const Case &c : cases) {
        // Names the case in each failure message, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        // A fresh rig and platform for each case, so no result, button state or posted playlist
        // carries over.
        SpotifyScreenRig rig(false);
        matching::test::FakeAppleMusic platform;
        platform.authorized = c.authorized;
        FetchedPlaylist playlist;
        playlist.name = QStringLiteral("Roof Top");
        for (int i = 0; i < 25; ++i) {
            const QString title = QStringLiteral("Song %1").arg(i);
            playlist.tracks.append(streamingTrack(QStringLiteral("t%1").arg(i), title, QStringLiteral("Ann")));
            // The fake finds a song by title, a space and artist, so track 3 is entered as "Song 3
            // Ann" with the id "am3". The term must match what the service searches for letter by
            // letter.
            if (c.inCatalogue(i))
                platform.songByTerm.insert(title + QStringLiteral(" Ann"), QStringLiteral("am%1").arg(i));
        }
        matching::ITunesLibraryService library;
        matching::AppleMusicService appleMusic(library, platform);
        matchForAppleMusic(rig, playlist, appleMusic);
        ASSERT_FALSE(HasFatalFailure());

        QCoro::waitFor(rig.view->exportToAppleMusicTask());
        EXPECT_EQ(rig.view->appleMusicExportResult(), c.result);
        EXPECT_EQ(rig.view->appleMusicNotFoundTracks().size(), c.notFound);
        EXPECT_EQ(rig.view->showMissingTracksButton(), c.missingButton);
        EXPECT_EQ(rig.view->canExportToAppleMusic(), c.canExportAgain);
        // A successful export posts once for all its tracks. Refused access or a catalogue without
        // a single match posts nothing, so no empty playlist is left behind.
        EXPECT_EQ(platform.posted.size(), c.authorized && c.notFound < 25 ? 1 : 0);
    }
}

TEST(SpotifyScreen, TheNotFoundSheetListsTheMissingTracksInPlaylistOrder)
{
    SpotifyScreenRig rig(false);
    matching::test::FakeAppleMusic platform;
    FetchedPlaylist playlist;
    playlist.name = QStringLiteral("Roof Top");
    for (int i = 0; i < 6; ++i) {
        const QString title = QStringLiteral("Song %1").arg(i);
        playlist.tracks.append(streamingTrack(QStringLiteral("t%1").arg(i), title, QStringLiteral("Artist %1").arg(i)));
        // Tracks 1 and 4 are kept out of the catalogue. They are not neighbours and each has its
        // own artist, so a wrong order or a mixed-up pair would show in the sheet.
        if (i != 1 && i != 4)
            platform.songByTerm.insert(title + QStringLiteral(" Artist %1").arg(i), QStringLiteral("am%1").arg(i));
    }
    matching::ITunesLibraryService library;
    matching::AppleMusicService appleMusic(library, platform);
    matchForAppleMusic(rig, playlist, appleMusic);
    ASSERT_FALSE(HasFatalFailure());
    QCoro::waitFor(rig.view->exportToAppleMusicTask());
    ASSERT_TRUE(rig.view->showMissingTracksButton());
    EXPECT_EQ(rig.view->missingTracksLabel(), localizedString(QStringLiteral("applemusic_missing_tracks")).arg(2));

    // The sheet exists only while it is shown; missing tracks alone do not create it.
    EXPECT_EQ(rig.view->appleMusicNotFoundSheet(), nullptr);
    rig.view->setShowAppleMusicNotFound(true);
    AppleMusicNotFoundSheet *sheet = rig.view->appleMusicNotFoundSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tracks(), (QList<matching::AppleMusicNotFound> {{QStringLiteral("Song 1"), QStringLiteral("Artist 1")},
                                                                      {QStringLiteral("Song 4"), QStringLiteral("Artist 4")}}));
    EXPECT_EQ(sheet->countLine(), localizedString(QStringLiteral("applemusic_not_found_count")).arg(2));
    // The same rows as maps, read by key; index 1 is the second missing track, not track 1 of the
    // playlist.
    EXPECT_EQ(sheet->trackItems().at(1).toMap().value(QStringLiteral("artist")).toString(), QStringLiteral("Artist 4"));

    // The sheet's close button ends the showing; the list stays for the next.
    sheet->dismiss();
    // Closing through the sheet also resets the screen's own flag, and the screen then hands out
    // no sheet. The old pointer is not used after this.
    EXPECT_FALSE(rig.view->showAppleMusicNotFound());
    EXPECT_EQ(rig.view->appleMusicNotFoundSheet(), nullptr);
    EXPECT_EQ(rig.view->appleMusicNotFoundTracks().size(), 2);

    // A new match and the back action leave the export's outcome alone.
    rig.view->leavePlaylist();
    // "roof" is still in the playlist table from matchForAppleMusic(), so the same playlist is
    // matched a second time.
    rig.view->choosePlaylist(QStringLiteral("roof"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
    EXPECT_TRUE(rig.view->showMissingTracksButton());
    // The new match does not open the export again: the earlier one was partly successful and
    // still counts.
    EXPECT_FALSE(rig.view->canExportToAppleMusic());
}
