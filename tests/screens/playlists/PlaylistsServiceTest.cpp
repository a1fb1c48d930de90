// The playlists screen and the rematch against the stand-in web service on a
// free loopback port, read back from its request journal.

#include "MessagesFixture.h"
#include "PlaylistsFakes.h"

#include "PlaylistExportSheet.h"
#include "PlaylistsCalls.h"
#include "PlaylistsView.h"
#include "RematchSheet.h"

#include "QmlTestHelper.h"
#include "Waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;

// The screen's QML plugin is imported once per executable, in PlaylistsQmlTest.cpp.

namespace {

// The application's calls, except that a new playlist's name is sent empty,
// which the service refuses.
class RefusedCreation final : public PlaylistsCalls {
public:
    explicit RefusedCreation(webservice::APIClient &client) : m_calls(client) {}
    QCoro::Task<ApiResult<QList<ServerPlaylist>>> fetchPlaylistsWithTracks() override { return m_calls.fetchPlaylistsWithTracks(); }
    QCoro::Task<ApiStatus> deletePlaylist(qint64 id) override { return m_calls.deletePlaylist(id); }
    QCoro::Task<ApiStatus> reorderPlaylist(qint64 id, QList<qint64> ids) override { return m_calls.reorderPlaylist(id, ids); }
    QCoro::Task<ApiStatus> setTrackHiddenOf(QString eventId, qint64 id, bool hidden) override
    {
        return m_calls.setTrackHiddenOf(eventId, id, hidden);
    }
    QCoro::Task<ApiStatus> uploadTracksOf(QString eventId, QList<TrackInput> tracks) override { return m_calls.uploadTracksOf(eventId, tracks); }
    QCoro::Task<ApiResult<QList<Track>>> fetchTracksOf(QString eventId) override { return m_calls.fetchTracksOf(eventId); }
    // The given name is dropped and a single blank sent in its place, while the source and the ids
    // go through unchanged. The request does reach the service, so the journal shows the POST in
    // the refused case as well.
    QCoro::Task<ApiStatus> createPlaylist(QString, QString source, QList<qint64> ids) override
    {
        return m_calls.createPlaylist(QStringLiteral(" "), source, ids);
    }

private:
    APIClientPlaylists m_calls;
};

// A signed-in DJ with one online event on the stand-in, a Spotify playlist of
// three tracks and a rekordbox one of one.
class PlaylistsServiceTest : public messages::test::StandInFixture {
protected:
    // Fills the service through its own client: upload three tracks, read their ids back, then
    // make two playlists from them. The ids come from the service, so the playlists can't be made
    // before the fetch.
    void SetUp() override
    {
        StandInFixture::SetUp();
        // A failed ASSERT in the base class leaves only the base's SetUp(). Without this check the
        // code below would go on with a fixture that is half set up.
        if (HasFatalFailure())
            return;
        QList<TrackInput> inputs;
        for (const char *title : {"Alpha Song", "Beta Song", "Gamma Song"}) {
            TrackInput t;
            t.title = QString::fromLatin1(title);
            t.artist = QStringLiteral("Ann");
            t.source = QStringLiteral("spotify");
            t.sourceId = QStringLiteral("sp-") + t.title;
            t.duration = 200;
            inputs << t;
        }
        ASSERT_TRUE(QCoro::waitFor(m_client.uploadTracks(inputs, std::nullopt, std::nullopt)).ok());
        const auto tracks = QCoro::waitFor(m_client.fetchTracksOf(eventId(), std::nullopt, std::nullopt));
        ASSERT_TRUE(tracks.ok());
        QList<qint64> ids;
        for (const Track &t : tracks->tracks)
            ids << t.id;
        // Both playlists are built from these ids, and the tests index the first three tracks
        // directly.
        ASSERT_EQ(ids.size(), 3);
        ASSERT_TRUE(QCoro::waitFor(m_client.createPlaylist(QStringLiteral("Gig"), QStringLiteral("spotify"),
                                                           QStringLiteral("sp-list"), ids)).ok());
        // The crate takes just the first id, so that track belongs to both playlists.
        ASSERT_TRUE(QCoro::waitFor(m_client.createPlaylist(QStringLiteral("Crate"), QStringLiteral("rekordbox"),
                                                           QStringLiteral("rb-list"), ids.mid(0, 1))).ok());
        // The requests made by the setup are dropped, so a test's journal starts with its own
        // first request.
        m_service.service().journal().clear();
    }

    // One line per request, the method and the path with a blank between, such as "GET
    // /api/playlists", in the journal's order.
    QStringList journalLines() const
    {
        QStringList out;
        for (const RequestJournal::Entry &e : m_service.service().journal().entries())
            out << QString::fromLatin1(e.method) + u' ' + e.path;
        return out;
    }
    // Each later match overwrites the earlier one, so the newest body of that method is returned.
    // Without a match, or with a body that is no JSON object, the result is empty.
    QJsonObject lastBody(const QByteArray &method) const
    {
        QJsonObject body;
        for (const RequestJournal::Entry &e : m_service.service().journal().entries()) {
            if (e.method == method)
                body = QJsonDocument::fromJson(e.body).object();
        }
        return body;
    }
    // Builds a fresh view on the given calls and returns once its first load has ended, so callers
    // can look up playlists right away. The reference is valid until the next makeView(), which
    // replaces the view.
    PlaylistsView &makeView(PlaylistsCalls &api)
    {
        // Made once and kept for later views: when a test asks for a second view, the first one
        // still points at this object until it is replaced below.
        if (!m_rematchImports)
            m_rematchImports = std::make_unique<RematchImports>(*m_app.settings);
        m_view = std::make_unique<PlaylistsView>();
        m_view->setSettings(m_app.settings.get());
        m_view->setRematchImports(m_rematchImports.get());
        m_view->setApi(&api);
        m_view->loadPlaylists();
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_view->isLoading(); }, jukora::test::kGiveUpMs));
        return *m_view;
    }
    // Looks the name up in what the view has loaded, so makeView() has to come first. An unknown
    // name gives -1; the first match wins if a name occurs twice.
    qint64 idOf(const QString &name) const
    {
        for (const ServerPlaylist &p : m_view->playlists()) {
            if (p.name == name)
                return p.id;
        }
        return -1;
    }

    // The rematch's replacements, as the application makes them.
    std::unique_ptr<RematchImports> m_rematchImports;
    // Declared after the replacements it points to, so it is destroyed before them.
    std::unique_ptr<PlaylistsView> m_view;
};

// Two of the three uploaded songs, with the same title, artist and 200 seconds. "Gamma Song" is
// left out on purpose, so a rematch finds two matches and one track without a file.
QCoro::Task<RematchLibrary> localLibrary()
{
    RematchLibrary library;
    for (const char *title : {"Alpha Song", "Beta Song"}) {
        RekordboxTrack t;
        t.title = QString::fromLatin1(title);
        t.artist = QStringLiteral("Ann");
        t.duration = 200;
        t.folderPath = QStringLiteral("/music/") + t.title + QStringLiteral(".mp3");
        t.contentId = t.folderPath;
        library.tracks << t;
    }
    co_return library;
}

TEST_F(PlaylistsServiceTest, LoadFilterDropHideAndDelete)
{
    APIClientPlaylists api(m_client);
    PlaylistsView &view = makeView(api);
    ASSERT_EQ(view.playlists().size(), 2);
    EXPECT_TRUE(view.showSourcePicker());
    view.setSourceFilter(QStringLiteral("spotify"));
    ASSERT_EQ(view.visiblePlaylists().size(), 1);
    const qint64 gig = idOf(QStringLiteral("Gig"));
    view.selectPlaylist(gig);
    // A copy of the order before any change. The later checks compare with these ids while the
    // view's own list moves on.
    const QList<Track> tracks = *view.selectedPlaylist()->tracks;
    ASSERT_EQ(tracks.size(), 3);
    // One GET in all: the filter works on the loaded list, and selecting a playlist that has its
    // tracks asks for nothing more.
    EXPECT_EQ(journalLines(), QStringList {QStringLiteral("GET /api/playlists")});

    // Hide the middle track, then move the first behind the last.
    m_service.service().journal().clear();
    view.toggleTrackVisibility(tracks.at(1).id);
    // The updating state covers the PATCH and the fetch after it, so both requests are in the
    // journal when it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isUpdating(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(journalLines(), (QStringList {QStringLiteral("PATCH /api/events/%1/tracks/%2").arg(eventId()).arg(tracks.at(1).id),
                                       QStringLiteral("GET /api/playlists")}));
    EXPECT_TRUE(view.selectedPlaylist()->tracks->at(1).hidden);

    m_service.service().journal().clear();
    // The dragged ids arrive as text, the target as a number. Dropping the first track on the last
    // one from above puts it behind: positions 0, 1, 2 become 1, 2, 0.
    ASSERT_TRUE(view.handleTrackDrop({QString::number(tracks.at(0).id)}, tracks.at(2).id));
    // Waits on the journal itself, since the view shows the new order before the service has
    // answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journalLines().size() == 1; }, jukora::test::kGiveUpMs));
    QTest::qWait(50); // a short look: no other request follows
    EXPECT_EQ(journalLines(), QStringList {QStringLiteral("PUT /api/playlists/%1/reorder").arg(gig)});
    // The body has to hold the whole new order, so its first entry is the former second track and
    // its last entry the former first one.
    const QJsonArray sent = lastBody("PUT").value("trackIds").toArray();
    ASSERT_EQ(sent.size(), 3); // the hidden track too
    EXPECT_EQ(sent.at(0).toInteger(), tracks.at(1).id);
    EXPECT_EQ(sent.at(2).toInteger(), tracks.at(0).id);
    // A fresh load replaces the view's own order with the service's, which shows that the move was
    // stored there.
    view.loadPlaylists();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(view.selectedPlaylist()->tracks->at(2).id, tracks.at(0).id);

    view.deleteSelectedPlaylist();
    // The deletion also ends the selection and takes the playlist out of the view, which leaves
    // the crate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isUpdating(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(view.selectedPlaylistId());
    EXPECT_EQ(journalLines().last(), QStringLiteral("DELETE /api/playlists/%1").arg(gig));
    EXPECT_EQ(view.playlists().size(), 1);
}

TEST_F(PlaylistsServiceTest, RematchUploadsFindsCreatesThenDeletesAndAFailedCreationKeepsTheOld)
{
    // The refused round comes first. It has to leave the old playlist in place, and the accepted
    // round then starts from that same playlist.
    for (bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "creation refused" : "creation accepted");
        APIClientPlaylists plain(m_client);
        RefusedCreation refusing(m_client);
        // The two classes are related only through their base. The cast gives the conditional a
        // common type, to which the other side converts without a copy.
        PlaylistsCalls &api = refuse ? static_cast<PlaylistsCalls &>(refusing) : plain;
        PlaylistsView &view = makeView(api);
        const qint64 gig = idOf(QStringLiteral("Gig"));
        ASSERT_GT(gig, 0);
        view.selectPlaylist(gig);
        // The library is supplied for whichever source and settings are asked for, so the match
        // does not depend on a DJ program installed on the machine.
        FakeRematchLibraries local([](DJMatchSource, AppSettings) { return localLibrary(); });
        view.setRematchLibraries(&local);
        view.openRematch();
        RematchSheet *sheet = view.rematchSheet();
        ASSERT_TRUE(sheet);
        // There is no QML in this test to start the matching, so it is started by hand.
        sheet->startMatching();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->phase() == RematchSheet::Phase::reviewing; }, jukora::test::kGiveUpMs));
        // Two of three: "Gamma Song" has no counterpart in the local library.
        EXPECT_EQ(sheet->matchedCount(), 2);

        // Cleared right before the import, so that its first request is the journal's first line.
        m_service.service().journal().clear();
        sheet->importMatches();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isImporting(); }, jukora::test::kGiveUpMs));
        // The event's tracks for the limit, then the upload.
        QStringList expected {QStringLiteral("GET /api/events/%1/tracks").arg(eventId()),
                              QStringLiteral("POST /api/events/%1/tracks").arg(eventId()),
                              QStringLiteral("GET /api/events/%1/tracks").arg(eventId()),
                              QStringLiteral("POST /api/playlists")};
        // The old playlist is deleted as the last step, after its replacement has been accepted.
        // The other way round, a refused creation would leave the DJ with neither.
        if (!refuse)
            expected << QStringLiteral("DELETE /api/playlists/%1").arg(gig);
        // Only the beginning is compared, because further requests may follow, such as a reload.
        // That the old playlist survives a refusal is therefore checked on the service's own list
        // below.
        EXPECT_EQ(journalLines().mid(0, expected.size()), expected);

        // Asked through the client and not the view, so the checks rest on what the service holds.
        const auto after = QCoro::waitFor(m_client.fetchPlaylists(true));
        ASSERT_TRUE(after.ok());
        QList<qint64> gigIds;
        for (const ServerPlaylist &p : *after) {
            if (p.name == QLatin1String("Gig"))
                gigIds << p.id;
        }
        if (refuse) {
            // The same single id as before: nothing was deleted and no second playlist of that
            // name was made. The sheet stays in the review and shows an error.
            EXPECT_EQ(gigIds, QList<qint64> {gig});
            EXPECT_EQ(sheet->phase(), RematchSheet::Phase::reviewing);
            EXPECT_FALSE(sheet->errorMessage().isEmpty());
        } else {
            ASSERT_EQ(gigIds.size(), 1);
            // A new id shows that the playlist was replaced by a new one and not changed in place.
            EXPECT_NE(gigIds.first(), gig);
            EXPECT_EQ(sheet->phase(), RematchSheet::Phase::done);
            EXPECT_EQ(sheet->doneCount(), 2);
            // The result can be used without a check against end(), because exactly one playlist
            // of this name was asserted above.
            const ServerPlaylist rematched = *std::find_if(after->begin(), after->end(),
                                                           [](const ServerPlaylist &p) { return p.name == QLatin1String("Gig"); });
            EXPECT_EQ(rematched.source, QStringLiteral("spotify"));
            // The old playlist was made with "sp-list" here. The creation used by the rematch has
            // no argument for that id, so the new playlist has none, though it keeps its source.
            EXPECT_TRUE(rematched.sourcePlaylistId.isEmpty());
            // Three tracks although two were matched: the unmatched one is kept, in its old place
            // at the end.
            ASSERT_EQ(rematched.tracks->size(), 3);
            EXPECT_EQ(rematched.tracks->at(0).folderPath, QStringLiteral("/music/Alpha Song.mp3"));
            // A missing path and an empty one both count as no file.
            EXPECT_FALSE(rematched.tracks->at(2).folderPath.has_value() && !rematched.tracks->at(2).folderPath->isEmpty());
        }
        view.closeRematch();
    }
}

// The screen as the DJ sees it, on the stand-in's playlists: the selected
// playlist at two widths, the export results and the rematch review. Loads
// without a QML warning; under Xvfb with JUKORA_SCREENSHOT_DIR set, each state
// is saved as a picture.
TEST_F(PlaylistsServiceTest, ScreenAndSheetsOnTheStandIn)
{
    APIClientPlaylists api(m_client);
    FakeExportTargets targets;
    RematchImports rematchImports(*m_app.settings);
    FakeRematchLibraries local([](DJMatchSource, AppSettings) { return localLibrary(); });
    const QString shots = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    {
        // The screen gets its calls through these objects, so makeView() is not used here and
        // m_view stays empty.
        const QVariantMap props
            = m_app.layoutObjects({"settings", "roster"},
                                  {{QStringLiteral("playlistsCalls"), QVariant::fromValue<QObject *>(&api)},
                                   {QStringLiteral("exportTargets"), QVariant::fromValue<QObject *>(&targets)},
                                   {QStringLiteral("rematchImports"), QVariant::fromValue<QObject *>(&rematchImports)},
                                   {QStringLiteral("rematchLibraries"), QVariant::fromValue<QObject *>(&local)}});
        jukora::test::QmlScreen screen(QUrl(QStringLiteral("qrc:/Jukora/Screens/Playlists/PlaylistsView.qml")), props,
                                       QSize(1100, 760));
        QQuickItem *item = screen.root();
        ASSERT_TRUE(item);
        QQuickWindow &window = screen.window();
        ASSERT_TRUE(screen.waitExposed()); // laid out only when shown, offscreen too
        // Returns before the wait when no folder is set, so an ordinary run is not slowed down.
        // The 300 ms let the window finish painting.
        auto snapshot = [&window, &shots](const char *name) {
            if (shots.isEmpty())
                return;
            QTest::qWait(300);
            window.grabWindow().save(shots + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
        };
        // Gives the root item the window's present size. It has to run after each resize and
        // before settle(), or the old width would be measured.
        auto fit = [&] { item->setSize(QSizeF(window.width(), window.height())); };
        auto *view = screen.model<PlaylistsView>();
        ASSERT_TRUE(view);
        // The screen starts the load itself. Waiting for the loading state alone could succeed
        // before the load has begun, so the two playlists are waited for too.
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isLoading() && view->playlists().size() == 2; }, jukora::test::kGiveUpMs));
        // idOf() reads m_view, which this test leaves empty, so the id is looked up in the
        // screen's own view. The fallback is written as qint64 because both returns of the lambda
        // need the same type.
        const auto gigId = [view] {
            for (const ServerPlaylist &p : view->playlists()) {
                if (p.name == QLatin1String("Gig"))
                    return p.id;
            }
            return qint64(-1);
        }();
        ASSERT_GT(gigId, 0);
        // The event's badge: the playlist is the saved event's active one.
        EventPreferences prefs = EventPreferences::defaults();
        prefs.activePlaylistId = gigId;
        // Stored under the event's id on the service, so the badge belongs to the event the screen
        // is showing. The long name gives the width checks below something to fail on.
        SavedEvent saved = makeSavedEvent(eventId(), prefs);
        saved.eventName = QStringLiteral("Sommerfest Open Air");
        SavedEvent::saveAll({saved});
        view->selectPlaylist(gigId);
        screen.settle();
        ASSERT_EQ(view->detailCase(), QStringLiteral("tracks"));
        // The whole title block fits at the usual widths: the event's name is
        // not elided, and it and the source end inside their row (which cuts
        // what runs past it).
        auto titleFits = [item](const char *width) {
            for (const char *name : {"headerEventBadge", "headerSource"}) {
                auto *label = item->findChild<QQuickItem *>(QString::fromLatin1(name));
                // A failed ASSERT leaves just this lambda; the test goes on with the next step.
                ASSERT_TRUE(label && label->parentItem()) << name;
                EXPECT_TRUE(label->isVisible()) << name << ' ' << width;
                // The implicit width is what the full text needs. A label narrower than that would
                // be cut or elided.
                EXPECT_GE(label->width(), label->implicitWidth()) << name << ' ' << width;
                // Both sides are in the parent's coordinates: x counts from the row's left edge,
                // so x plus width must not exceed the row's width.
                EXPECT_LE(label->x() + label->width(), label->parentItem()->width()) << name << ' ' << width;
            }
        };
        titleFits("1100");
        snapshot("standin-selected-1100");
        window.resize(900, 760); // the default window less the sidebar
        fit();
        screen.settle();
        titleFits("900");
        snapshot("standin-selected-900");
        window.resize(600, 760); // the narrowest window less the sidebar
        fit();
        screen.settle();
        // No fit is asked for at this width. The step adds a picture, and any QML warning it
        // causes is caught at the end.
        snapshot("standin-selected-600");
        // Back to the first width, so the sheets below are shown in the wide layout.
        window.resize(1100, 760);
        fit();

        view->openExport(gigId);
        screen.settle();
        ASSERT_TRUE(view->exportSheet());
        // The stand-in's tracks have no files here: Spotify takes them, the
        // DJ programs get none.
        view->exportSheet()->setChosen(djsoftware::DJSoftwareType::spotify, true);
        screen.settle();
        ASSERT_TRUE(view->exportSheet()->canExport());
        snapshot("standin-export-choices");
        view->exportSheet()->runExport();
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->exportSheet()->showResults(); }, jukora::test::kGiveUpMs));
        // One row for the one chosen target.
        EXPECT_EQ(view->exportSheet()->resultRows().size(), 1);
        screen.settle();
        snapshot("standin-export-results");
        view->closeExport();
        screen.settle();

        view->openRematch();
        ASSERT_TRUE(view->rematchSheet());
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->rematchSheet()->phase() == RematchSheet::Phase::reviewing; },
                                    jukora::test::kGiveUpMs));
        screen.settle();
        snapshot("standin-rematch-review");
        view->closeRematch();
        screen.settle();
        // Read after the sheets are closed, so warnings raised while they are taken down count as
        // well.
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
}

} // namespace
