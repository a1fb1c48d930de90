// The playlists screen on fakes: loading and the filter, selection, drops,
// visibility, deletion, opening the export, and answers that wait while the
// DJ goes on.

#include "PlaylistsFakes.h"

#include "PlaylistExportSheet.h"
#include "PlaylistsView.h"
#include "RematchSheet.h"

#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;
using namespace std::chrono_literals;

namespace {

// A view on fakes, with the objects it points to. Members are destroyed in reverse order, so the
// view goes first and the fakes, the settings and the scheduler after it. Tests fill the fake's
// playlists after make() and load them by hand.
struct ViewRig {
    jukora::test::ScreenRig app;
    FakePlaylistsCalls api;
    FakeExportTargets targets;
    // The rematch's replacements, as the application makes them.
    std::unique_ptr<RematchImports> rematchImports;
    std::unique_ptr<PlaylistsView> view;

    // app.make() comes first because the scheduler and the settings used below come from it. An
    // existing view is dropped before the replacements are renewed, since it still points at the
    // old ones.
    PlaylistsView &make()
    {
        app.make();
        // Delayed answers run on the test's scheduler, so they arrive when a test calls advance()
        // and need no real waiting.
        api.clock = app.scheduler.get();
        view.reset();
        rematchImports = std::make_unique<RematchImports>(*app.settings);
        view = std::make_unique<PlaylistsView>();
        view->setSettings(app.settings.get());
        view->setRematchImports(rematchImports.get());
        view->setApi(&api);
        view->setExportTargets(&targets);
        return *view;
    }
    // Needs a selected playlist that the view has loaded. A playlist without tracks gives an empty
    // list.
    QList<qint64> trackOrder() const
    {
        QList<qint64> out;
        for (const Track &t : view->selectedPlaylist()->tracks.value_or(QList<Track>()))
            out << t.id;
        return out;
    }
};

QList<Track> fourTracks()
{
    QList<Track> tracks = {makeTrack(1, QStringLiteral("a")), makeTrack(2, QStringLiteral("b")),
                           makeTrack(3, QStringLiteral("c")), makeTrack(4, QStringLiteral("d"))};
    // The third track is hidden, so toggling it shows it again, and a reorder must still send its
    // id.
    tracks[2].hidden = true;
    return tracks;
}

} // namespace

TEST(PlaylistsView, LoadShowsPickerFromTwoSourcesAndKeepsAnEarlierFilter)
{
    ViewRig rig;
    PlaylistsView &view = rig.make();
    rig.api.playlists = {makePlaylist(1, QStringLiteral("A"), QStringLiteral("spotify")),
                         makePlaylist(2, QStringLiteral("B"), QStringLiteral("rekordbox"))};
    view.loadPlaylists();
    // With no delay set, the fake has answered by the time loadPlaylists() returns, so nothing has
    // to be waited for.
    EXPECT_FALSE(view.isLoading());
    EXPECT_TRUE(view.showSourcePicker());
    view.setSourceFilter(QStringLiteral("spotify"));
    ASSERT_EQ(view.visiblePlaylists().size(), 1);

    // With one source left the picker goes, but the filter stays on "spotify" and hides the
    // remaining rekordbox playlist. The list case is still "list", because "empty" stands for no
    // playlists at all, as the next step shows.
    rig.api.playlists = {makePlaylist(2, QStringLiteral("B"), QStringLiteral("rekordbox"))};
    view.loadPlaylists();
    EXPECT_FALSE(view.showSourcePicker());
    EXPECT_EQ(view.sourceFilter(), QStringLiteral("spotify"));
    EXPECT_TRUE(view.visiblePlaylists().isEmpty());
    EXPECT_EQ(view.listCase(), QStringLiteral("list"));

    rig.api.playlists.clear();
    view.loadPlaylists();
    EXPECT_EQ(view.listCase(), QStringLiteral("empty"));

    // A failed load keeps the list and shows the error until the next load.
    rig.api.playlists = {makePlaylist(2, QStringLiteral("B"), QStringLiteral("rekordbox"))};
    view.loadPlaylists();
    rig.api.fail = [](const QString &) { return failWith(QStringLiteral("down")); };
    view.loadPlaylists();
    EXPECT_EQ(view.playlists().size(), 1);
    // The message is built from the interface's own text and the code 500; the fake's "down" does
    // not appear in it.
    EXPECT_EQ(view.errorMessage(), localizedString(QStringLiteral("error_action_refused")).arg(500));
    // The fake still fails, so this reload ends with an error as well.
    view.reloadPlaylists();
    EXPECT_TRUE(view.error().has_value());
}

TEST(PlaylistsView, SelectingWithoutTracksReloadsOnceAndAGoneIdWaits)
{
    ViewRig rig;
    PlaylistsView &view = rig.make();
    // No value stands for tracks not loaded, which is different from a playlist that has none.
    // Selecting such a playlist triggers a fetch.
    rig.api.playlists = {makePlaylist(1, QStringLiteral("A"), QStringLiteral("spotify"), std::nullopt),
                         makePlaylist(2, QStringLiteral("B"), QStringLiteral("spotify"), fourTracks())};
    view.loadPlaylists();
    rig.api.calls.clear();
    view.selectPlaylist(1);
    // The fetch brings no tracks this time either, and it is not repeated, so a service that
    // leaves them out can't cause an endless loop. The detail stays at "loading".
    EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("fetch")});
    EXPECT_EQ(view.detailCase(), QStringLiteral("loading"));
    view.selectPlaylist(2);
    EXPECT_EQ(rig.api.calls.size(), 1);
    EXPECT_EQ(view.detailCase(), QStringLiteral("tracks"));
    // An id the view does not know sends no request. The detail shows loading, and the header has
    // nothing to show.
    view.selectPlaylist(99);
    EXPECT_EQ(rig.api.calls.size(), 1);
    EXPECT_EQ(view.detailCase(), QStringLiteral("loading"));
    EXPECT_TRUE(view.header().isEmpty());
}

// The library picker of a DJ program's playlist starts at that program; a
// streaming playlist keeps what was chosen.
TEST(PlaylistsView, ADJProgramsPlaylistIsMatchedAgainstItsOwnLibrary)
{
    ViewRig rig;
    PlaylistsView &view = rig.make();
    rig.api.playlists = {makePlaylist(1, QStringLiteral("Warm-up"), QStringLiteral("virtualdj"), fourTracks()),
                         makePlaylist(2, QStringLiteral("Crate"), QStringLiteral("serato"), fourTracks()),
                         makePlaylist(3, QStringLiteral("Gig"), QStringLiteral("spotify"), fourTracks())};
    view.loadPlaylists();
    // The starting value, before anything is selected.
    EXPECT_EQ(view.djMatchSource(), DJMatchSource::rekordbox);
    view.selectPlaylist(1);
    EXPECT_EQ(view.djMatchSource(), DJMatchSource::virtualDJ);
    view.selectPlaylist(2);
    EXPECT_EQ(view.djMatchSource(), DJMatchSource::serato);
    // The setter takes the picker's text, and "Alle" stands for all libraries. Selecting the
    // Spotify playlist afterwards has to leave this choice alone.
    view.setDjMatchSourceText(QStringLiteral("Alle"));
    view.selectPlaylist(3);
    EXPECT_EQ(view.djMatchSource(), DJMatchSource::all);
}

TEST(PlaylistsView, DropMovesAtOnceAndSendsEveryIdAFailureReloads)
{
    ViewRig rig;
    PlaylistsView &view = rig.make();
    rig.api.playlists = {makePlaylist(5, QStringLiteral("A"), QStringLiteral("spotify"), fourTracks())};
    view.loadPlaylists();
    view.selectPlaylist(5);
    rig.api.calls.clear();

    // Four drops that must be turned down without a request: a track on itself, an id that is no
    // number, an id outside the playlist, and an empty drag.
    EXPECT_FALSE(view.handleTrackDrop({QStringLiteral("2")}, 2));
    EXPECT_FALSE(view.handleTrackDrop({QStringLiteral("x")}, 3));
    EXPECT_FALSE(view.handleTrackDrop({QStringLiteral("77")}, 3));
    EXPECT_FALSE(view.handleTrackDrop({}, 3));
    EXPECT_TRUE(rig.api.calls.isEmpty());

    // Only the first dragged id counts, and "+1" is read as 1. Dragged down onto 3, the track
    // lands behind it: 1, 2, 3, 4 becomes 2, 3, 1, 4.
    EXPECT_TRUE(view.handleTrackDrop({QStringLiteral("+1"), QStringLiteral("ignored")}, 3));
    EXPECT_EQ(rig.trackOrder(), (QList<qint64> {2, 3, 1, 4}));
    // The request has gone out with the hidden track 3 in it, so the service gets the complete
    // order.
    EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("reorder 5 [2,3,1,4]")});

    // The service refuses: the error shows and its order comes back.
    rig.api.fail = [](const QString &call) {
        // Just the reorder fails. The fetch that follows has to succeed, or the service's order
        // could not come back.
        return call == QLatin1String("reorder") ? failWith(QStringLiteral("nope")) : ApiStatus(Done {});
    };
    rig.api.calls.clear();
    // Dragged up onto 2, track 4 takes the place before it: 2, 3, 1, 4 becomes 4, 2, 3, 1.
    EXPECT_TRUE(view.handleTrackDrop({QStringLiteral("4")}, 2));
    EXPECT_EQ(rig.api.calls, (QStringList {QStringLiteral("reorder 5 [4,2,3,1]"), QStringLiteral("fetch")}));
    // The fake records a reorder without applying it, so the reload brings back its original order
    // and not the one from the first drop.
    EXPECT_EQ(rig.trackOrder(), (QList<qint64> {1, 2, 3, 4}));
    // The successful reload does not wipe the error, so the DJ still sees why the track jumped
    // back.
    EXPECT_EQ(view.errorMessage(), localizedString(QStringLiteral("error_action_refused")).arg(500));
}

TEST(PlaylistsView, HideSendsThenFetchesAndDeleteClearsTheSelection)
{
    ViewRig rig;
    PlaylistsView &view = rig.make();
    rig.api.playlists = {makePlaylist(5, QStringLiteral("A"), QStringLiteral("spotify"), fourTracks()),
                         makePlaylist(6, QStringLiteral("B"), QStringLiteral("spotify"), fourTracks())};
    view.loadPlaylists();
    view.selectPlaylist(5);
    rig.api.calls.clear();

    view.toggleTrackVisibility(3); // hidden: shown again
    EXPECT_EQ(rig.api.calls, (QStringList {QStringLiteral("hide 3 false"), QStringLiteral("fetch")}));
    EXPECT_EQ(rig.api.hiddenIn, QStringList {QStringLiteral("evt1")}); // the active event, named
    rig.api.fail = [](const QString &call) {
        return call == QLatin1String("hide") ? failWith(QStringLiteral("no")) : ApiStatus(Done {});
    };
    rig.api.calls.clear();
    view.toggleTrackVisibility(1);
    // After a refused change there is no fetch, since nothing has changed on the service. The
    // updating state has to end all the same, or the screen would stay blocked.
    EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("hide 1 true")});
    EXPECT_FALSE(view.isUpdating());
    view.clearError();

    rig.api.fail = [](const QString &call) {
        return call == QLatin1String("delete") ? failWith(QStringLiteral("locked")) : ApiStatus(Done {});
    };
    // Playlist 5 was selected until now. Asking to delete 6 selects it, because the deletion works
    // on the selection.
    view.requestDelete(6);
    EXPECT_TRUE(view.showDeleteConfirmation());
    EXPECT_EQ(view.selectedPlaylistId(), 6);
    view.deleteSelectedPlaylist();
    // A refused deletion leaves both the list and the selection as they were.
    EXPECT_EQ(view.playlists().size(), 2);
    EXPECT_EQ(view.selectedPlaylistId(), 6);

    // The hook now answers each call with success, so the same deletion is tried again and goes
    // through.
    rig.api.fail = [](const QString &) { return ApiStatus(Done {}); };
    view.deleteSelectedPlaylist();
    EXPECT_EQ(view.playlists().size(), 1);
    EXPECT_FALSE(view.selectedPlaylistId());
}

TEST(PlaylistsView, AnOlderLoadNeverUndoesANewerLoadOrALocalChange)
{
    ViewRig rig;
    PlaylistsView &view = rig.make();
    rig.api.playlists = {makePlaylist(5, QStringLiteral("A"), QStringLiteral("spotify"), fourTracks())};
    view.loadPlaylists();
    view.selectPlaylist(5);

    // A load answers slowly; meanwhile the DJ moves a track.
    rig.api.delays = {300ms};
    view.loadPlaylists();
    rig.api.delays = {10ms};
    EXPECT_TRUE(view.handleTrackDrop({QStringLiteral("1")}, 4));
    // The drop ends the loading state at once, because the answer still on its way no longer
    // counts.
    EXPECT_FALSE(view.isLoading());
    // Runs past both answers. The load brings the old order 1, 2, 3, 4, which must not replace the
    // moved one.
    rig.app.scheduler->advance(400ms);
    EXPECT_EQ(rig.trackOrder(), (QList<qint64> {2, 3, 4, 1}));

    // Two loads: the later one's answer counts even when the earlier one ends last.
    rig.api.delays = {300ms, 50ms};
    view.loadPlaylists();
    rig.api.playlists = {makePlaylist(5, QStringLiteral("Renamed"), QStringLiteral("spotify"), fourTracks())};
    view.loadPlaylists();
    rig.app.scheduler->advance(100ms);
    // The newer load has ended, and the older one still under way does not keep the screen
    // loading.
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.selectedPlaylist()->name, QStringLiteral("Renamed"));
    // If the first load's answer were taken, the name would be "A" or the playlist gone, depending
    // on when the fake reads its list. Either way "Renamed" would be lost.
    rig.api.playlists.clear();
    rig.app.scheduler->advance(300ms);
    EXPECT_EQ(view.selectedPlaylist()->name, QStringLiteral("Renamed"));
}

TEST(PlaylistsView, ExportOpensAtOnceWithTracksElseAfterAQuietReload)
{
    ViewRig rig;
    PlaylistsView &view = rig.make();
    rig.api.playlists = {makePlaylist(1, QStringLiteral("A"), QStringLiteral("spotify"), fourTracks()),
                         makePlaylist(2, QStringLiteral("B"), QStringLiteral("spotify"), std::nullopt),
                         makePlaylist(3, QStringLiteral("C"), QStringLiteral("spotify"), std::nullopt)};
    view.loadPlaylists();
    rig.api.calls.clear();
    view.openExport(1);
    ASSERT_NE(view.exportSheet(), nullptr);
    EXPECT_EQ(view.exportSheet()->playlistName(), QStringLiteral("A"));
    // The tracks are already there, so the sheet opens without a request.
    EXPECT_TRUE(rig.api.calls.isEmpty());
    view.closeExport();
    EXPECT_EQ(view.exportSheet(), nullptr);

    // Changed on the service side alone: the view still holds the list from its first load, in
    // which playlist 2 has no tracks and playlist 3 exists.
    rig.api.playlists[1].tracks = fourTracks();
    rig.api.playlists.removeAt(2);
    rig.api.replyDelay = 20ms;
    view.openExport(2);
    // Until the answer is in there is no sheet. After 20 ms it opens with the tracks the fetch has
    // brought.
    EXPECT_EQ(view.exportSheet(), nullptr);
    rig.app.scheduler->advance(20ms);
    ASSERT_NE(view.exportSheet(), nullptr);
    EXPECT_EQ(view.exportSheet()->tracks().size(), 4);
    view.closeExport();

    view.openExport(3); // gone from the service: no sheet
    rig.app.scheduler->advance(20ms);
    EXPECT_EQ(view.exportSheet(), nullptr);
    // One fetch for each of the two playlists opened without tracks, and none for the first.
    EXPECT_EQ(rig.api.calls, (QStringList {QStringLiteral("fetch"), QStringLiteral("fetch")}));
}

// Whatever goes wrong, the screen speaks the DJ's language: neither the
// service's English text nor the client's own reaches the error line.
TEST(PlaylistsView, FailuresShowInTheInterfaceLanguageNeverTheServiceText)
{
    // One kind of failure with the exact German message it has to become. The raw text is a piece
    // of the original wording, compared without regard to case.
    struct Failure {
        const char *name;
        webservice::ApiFailure failure;
        QString expected;  // in German
        QString raw;       // what must not show
    };
    const Failure failures[] = {
        {"the service's 401 text", webservice::APIError::serverMessage(401, QStringLiteral("access token expired or unknown")),
         QStringLiteral("Deine Anmeldung ist abgelaufen. Bitte melde dich neu an."), QStringLiteral("access token")},
        {"a refused renewal", webservice::APIError::unauthorized(),
         QStringLiteral("Deine Anmeldung ist abgelaufen. Bitte melde dich neu an."), QStringLiteral("Authentication failed")},
        {"a server error with its text", webservice::APIError::serverMessage(500, QStringLiteral("database is locked")),
         QStringLiteral("Der Server hat abgelehnt (Fehler 500)."), QStringLiteral("database")},
        {"a lost connection", webservice::TransportError {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")},
         QStringLiteral("Keine Verbindung zum Server."), QStringLiteral("Connection refused")},
    };
    // One action of the screen with the fake's call that is made to fail. The name must be the one
    // the fake passes to its hook, or nothing fails and the expected message is missing.
    struct Path {
        const char *name;
        QString call; // the fake's call that fails
        std::function<void(PlaylistsView &)> act;
    };
    const Path paths[] = {
        {"load", QStringLiteral("fetch"), [](PlaylistsView &view) { view.loadPlaylists(); }},
        {"reorder", QStringLiteral("reorder"), [](PlaylistsView &view) { view.handleTrackDrop({QStringLiteral("4")}, 2); }},
        {"hide", QStringLiteral("hide"), [](PlaylistsView &view) { view.toggleTrackVisibility(1); }},
        {"delete", QStringLiteral("delete"), [](PlaylistsView &view) {
             // The request selects the playlist and the second call stands for the DJ's
             // confirmation.
             view.requestDelete(5);
             view.deleteSelectedPlaylist();
         }},
    };
    // Four actions times four failures, sixteen runs, each on a rig of its own so that no error or
    // selection carries over.
    for (const Path &path : paths) {
        for (const Failure &f : failures) {
            SCOPED_TRACE(std::string(path.name) + " / " + f.name);
            ViewRig rig;
            PlaylistsView &view = rig.make();
            // Set before the first load, because the expected texts are in German.
            rig.app.settings->update([](AppSettings &s) { s.language = QStringLiteral("de"); });
            rig.api.playlists = {makePlaylist(5, QStringLiteral("A"), QStringLiteral("spotify"), fourTracks())};
            view.loadPlaylists();
            view.selectPlaylist(5);
            // Shows that the preparation went through, so a message seen later comes from the
            // action under test.
            ASSERT_TRUE(view.errorMessage().isEmpty());
            // Only the named call fails. For the reorder this means the reload after it succeeds,
            // and the message must still be there afterwards.
            rig.api.fail = [&](const QString &call) { return call == path.call ? ApiStatus(f.failure) : ApiStatus(Done {}); };
            path.act(view);
            EXPECT_EQ(view.errorMessage(), f.expected);
            EXPECT_FALSE(view.errorMessage().contains(f.raw, Qt::CaseInsensitive));
        }
    }
}
