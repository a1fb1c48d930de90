// Both imports and the source deletion against the stand-in web service,
// started in-process on a free loopback port; upload bodies are read back
// from the service's request journal.

#include "LibraryFakes.h"
#include "Waits.h"

#include "LibraryFormats.h"
#include "LibraryView.h"
#include "MusikImportView.h"

#include "librarysources/ImportTracks.h"
#include "model/LocalizedString.h"

#include "live/EventSession.h"

#include "StandInLiveObjectsTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::library;
using namespace jukora::library::test;
using jukora::librarysources::makeTrackInput;

namespace {

// Each test gets a signed-in DJ, an active event lib-evt and an empty request journal. The views
// under test are driven through their public calls. Results are checked on the view, in the
// journal of what was sent, and in what the service returns when asked again through m_client.
class LibraryServiceTest : public live::test::StandInLiveObjectsTest {
protected:
    void SetUp() override
    {
        // The service must run before anyone signs in, and the DJ must be signed in before the
        // event is created.
        ASSERT_TRUE(startService(true));
        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        ASSERT_TRUE(m_service.createEvent(m_client, QStringLiteral("lib-evt"), QStringLiteral("DJ"), QStringLiteral("Night")));
        // The event is made active before makeObjects() runs, so whatever that builds finds
        // lib-evt already chosen.
        m_settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("lib-evt"); });
        makeObjects();
        m_sources.masterDatabase = m_dir.filePath(QStringLiteral("master.db"));
        m_sources.appSupport = m_dir.path();
        // Opening for writing creates an empty master.db, so the path in masterDatabase exists on
        // disk. The playlists and tracks themselves come from the lists each test puts into
        // m_sources.
        QFile db(*m_sources.masterDatabase);
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        // Drops the requests of the setup, so a test that counts journal entries starts from zero.
        m_service.service().journal().clear();
    }

    // Builds a view wired to the fixture's objects but does not load it: the caller runs
    // appeared() and waits. The view gets plain pointers to fixture members, so it must not
    // outlive the test. A second call reuses m_imports, so views opened one after the other share
    // the same imports.
    std::unique_ptr<MusikImportView> makeImportView()
    {
        if (!m_imports)
            m_imports = std::make_unique<PlaylistImports>(*m_rig.session);
        auto view = std::make_unique<MusikImportView>();
        m_rig.handTo(*view);
        view->setImports(m_imports.get());
        view->setApi(&m_api);
        view->setSources(&m_sources);
        return view;
    }
    // Titles count up as "set 0", "set 1" and ids as "set-0", "set-1". Lists made with different
    // prefixes share no id, while the same prefix gives the same songs again.
    static QList<RekordboxTrack> tracks(const QString &prefix, int count)
    {
        QList<RekordboxTrack> out;
        for (int i = 0; i < count; ++i)
            out << localTrack(QStringLiteral("%1 %2").arg(prefix).arg(i), QStringLiteral("Artist"), QStringLiteral("%1-%2").arg(prefix).arg(i));
        return out;
    }
    // Fills the event directly through the client, without a view. The tracks carry the source
    // serato, which sets them apart from the rekordbox ones the views import. A failed assertion
    // here returns from seed() only; the calling test is marked failed but runs on.
    void seed(int count)
    {
        QList<TrackInput> inputs;
        for (const RekordboxTrack &t : tracks(QStringLiteral("seed"), count))
            inputs << makeTrackInput(t, QStringLiteral("serato"));
        ASSERT_TRUE(QCoro::waitFor(m_client.uploadTracks(inputs, QStringLiteral("Seed"), std::nullopt)).ok());
    }
    // Keeps processing events while it polls the condition, which the views need to finish their
    // asynchronous work on this thread. Returns false when the time is up, so callers wrap it in
    // ASSERT_TRUE.
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, jukora::test::kGiveUpMs); }

    // m_client is inherited and therefore already constructed when m_api is initialised from it.
    APIClientLibrary m_api {m_client};
    FakeLocalSources m_sources;
    // Deleted with its contents, master.db included, when the fixture goes.
    QTemporaryDir m_dir;
    // The session's imports, made with the first screen, as the application makes them.
    std::unique_ptr<PlaylistImports> m_imports;
};

TEST_F(LibraryServiceTest, ImportIntoALibraryUpToTheEventLimit)
{
    // 700 seeded plus 300 imported is exactly the limit of 1,000, so the first import just fits
    // and the single track of the second playlist does not.
    seed(700);
    m_sources.rekordboxLists = {playlistNode("1", "Set", 300), playlistNode("2", "One more", 1)};
    m_sources.rekordboxTrackLists.insert(QStringLiteral("1"), tracks(QStringLiteral("set"), 300));
    m_sources.rekordboxTrackLists.insert(QStringLiteral("2"), tracks(QStringLiteral("extra"), 1));
    auto view = makeImportView();
    view->appeared();
    // The count has to be there as well as the playlists, because the free room is worked out from
    // it.
    ASSERT_TRUE(waitFor([&] { return view->rekordboxPlaylists().size() == 2 && view->serverTrackCount() == 700; }));

    view->toggleLibraryPlaylist(QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return !view->isLoadingTracks() && view->libraryPreviewTracks().size() == 300; }));
    view->openLibraryNameSheet();
    // The spaces and the tab around the name must be gone in the request, which is checked below
    // as "House 2025".
    view->setLibraryName(QStringLiteral("  House 2025\t"));
    // Removes the upload made by seed(), so the only POST to /tracks left to find is the one of
    // this import.
    m_service.service().journal().clear();
    view->startImportToLibrary();
    ASSERT_TRUE(waitFor([&] { return !view->isImporting(); }));
    EXPECT_FALSE(view->hasSourceError()) << view->sourceErrorText().toStdString();
    EXPECT_EQ(view->serverTrackCount(), 1000);
    EXPECT_EQ(m_rig.session->cachedTracks().size(), 1000);

    // All 300 tracks travel in one request.
    const QList<RequestJournal::Entry> uploads = journal("POST", QStringLiteral("/tracks"));
    ASSERT_EQ(uploads.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(uploads[0].body).object();
    EXPECT_EQ(body.value("libraryName").toString(), QStringLiteral("House 2025"));
    // A library import names no playlist; the import as playlists does, as a later test checks.
    EXPECT_FALSE(body.contains("playlistName"));
    const QJsonArray sent = body.value("tracks").toArray();
    ASSERT_EQ(sent.size(), 300);
    EXPECT_EQ(sent[0].toObject().value("source").toString(), QStringLiteral("rekordbox"));
    EXPECT_EQ(sent[0].toObject().value("sourceId").toString(), QStringLiteral("set-0"));
    EXPECT_FALSE(sent[0].toObject().contains("duration")); // 0 s is left out

    // The event is full: one more track is refused before anything is sent.
    view->toggleLibraryPlaylist(QStringLiteral("1"));
    // The first playlist is still selected after its import, so it is toggled off before this one
    // is toggled on. A preview of 1 track, not 301, shows that both took effect.
    view->toggleLibraryPlaylist(QStringLiteral("2"));
    ASSERT_TRUE(waitFor([&] { return !view->isLoadingTracks() && view->libraryPreviewTracks().size() == 1; }));
    EXPECT_FALSE(view->libraryButtonEnabled());
    // Called although the button is disabled, to show that the start itself refuses too. Nothing
    // is awaited here: the error text must be set when the call returns.
    view->startImportToLibrary();
    // Still the one upload from the first import, since the journal was not cleared in between.
    EXPECT_EQ(journal("POST", QStringLiteral("/tracks")).size(), 1);
    // One track that does not fit, in the singular.
    EXPECT_EQ(view->sourceErrorText(), localizedCount(QStringLiteral("import_too_many_tracks"), 1).arg(0));
}

// The service files an import under a name into the DJ's library of that
// name, also one that serves another event, and links it here with all it
// holds: 990 tracks under the name of another event's library of 11 would
// leave the event at 1,001 tracks. They are refused before anything is sent.
TEST_F(LibraryServiceTest, AnImportUnderTheNameOfAnotherEventsLibraryCountsWhatItHolds)
{
    // Only created, not made active: lib-evt stays the event the view works on.
    ASSERT_TRUE(
        m_service.createEvent(m_client, QStringLiteral("other-evt"), QStringLiteral("DJ"), QStringLiteral("Other")));
    QList<TrackInput> elsewhere;
    for (const RekordboxTrack &t : tracks(QStringLiteral("other"), 11))
        elsewhere << makeTrackInput(t, QStringLiteral("rekordbox"));
    // Names its event explicitly, so these 11 tracks land in other-evt and lib-evt stays empty.
    ASSERT_TRUE(QCoro::waitFor(m_client.uploadTracksOf(QStringLiteral("other-evt"), elsewhere,
                                                       QStringLiteral("Rekordbox"), std::nullopt))
                    .ok());
    m_sources.rekordboxLists = {playlistNode("1", "Set", 990)};
    m_sources.rekordboxTrackLists.insert(QStringLiteral("1"), tracks(QStringLiteral("set"), 990));
    auto view = makeImportView();
    view->appeared();
    // The expected count is 0, which cannot tell a finished load from one still to come, so the
    // wait watches the loading flag instead.
    ASSERT_TRUE(waitFor([&] { return view->rekordboxPlaylists().size() == 1 && !view->isLoadingPlaylists(); }));
    EXPECT_EQ(view->serverTrackCount(), 0);
    view->toggleLibraryPlaylist(QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return !view->isLoadingTracks() && view->libraryPreviewTracks().size() == 990; }));
    // Judged by the event alone, 0 + 990 fits into 1,000. The 11 tracks of the other library only
    // count once the import starts under that name.
    EXPECT_TRUE(view->libraryButtonEnabled());

    view->openLibraryNameSheet(); // "Rekordbox", the source's name
    m_service.service().journal().clear();
    view->startImportToLibrary();
    // This refusal arrives asynchronously, so the wait also asks for the error and not just for an
    // import that is not running.
    ASSERT_TRUE(waitFor([&] { return !view->isImporting() && view->hasSourceError(); }));
    EXPECT_TRUE(journal("POST", QStringLiteral("/tracks")).isEmpty());
    // With 11 tracks coming along, 1,000 - 11 = 989 places are left for 990 tracks. The second
    // line of the text names the library that takes up the room.
    EXPECT_EQ(
        view->sourceErrorText(),
        localizedCount(QStringLiteral("import_too_many_tracks"), 990).arg(989) + u'\n'
            + localizedCount(QStringLiteral("import_library_brings_tracks"), 11).arg(QStringLiteral("Rekordbox")));
    // The refused attempt must leave the event as it was, without the other library's 11 tracks
    // linked in.
    EXPECT_TRUE(QCoro::waitFor(m_client.fetchTracksOf(QStringLiteral("lib-evt"), std::nullopt, std::nullopt))
                    ->tracks.isEmpty());

    // Under a name of its own it goes: the event holds the 990.
    view->openLibraryNameSheet();
    // No library has this name yet, so nothing comes along and the 990 fit.
    view->setLibraryName(QStringLiteral("Friday"));
    view->startImportToLibrary();
    ASSERT_TRUE(waitFor([&] { return !view->isImporting() && view->hasImportResult(); }));
    EXPECT_EQ(view->serverTrackCount(), 990);
    // The journal was cleared before the refused attempt, so this single upload covers both
    // attempts.
    EXPECT_EQ(journal("POST", QStringLiteral("/tracks")).size(), 1);
}

TEST_F(LibraryServiceTest, ImportAsPlaylistsMakesOnePlaylistEach)
{
    // The accents are combining characters: "e" followed by U+0300 is two code points for one
    // letter. The second track has no id at all. Both must still end up in the playlist, which is
    // checked by its two trackIds.
    QList<RekordboxTrack> accented {localTrack(QStringLiteral("Cre\u0300me"), QStringLiteral("Cafe\u0301")),
                                    localTrack(QStringLiteral("Plain"), QStringLiteral("A"), QString())};
    // The node of "Big" announces 100 tracks while its list below holds 250. The 201-character
    // name makes the third playlist the one that fails.
    m_sources.rekordboxLists = {playlistNode("big", "Big", 100), playlistNode("acc", "Accents", 2),
                                playlistNode("bad", QString(201, u'x'), 1)};
    m_sources.rekordboxTrackLists.insert(QStringLiteral("big"), tracks(QStringLiteral("big"), 250));
    m_sources.rekordboxTrackLists.insert(QStringLiteral("acc"), accented);
    m_sources.rekordboxTrackLists.insert(QStringLiteral("bad"), tracks(QStringLiteral("bad"), 1));
    auto view = makeImportView();
    view->appeared();
    ASSERT_TRUE(waitFor([&] { return view->rekordboxPlaylists().size() == 3; }));
    view->selectMode(ImportMode::playlist);
    for (const char *id : {"big", "acc", "bad"})
        view->togglePlaylistForImport(false, QString::fromLatin1(id));
    ASSERT_TRUE(waitFor([&] { return !view->isLoadingTracks(); }));
    ASSERT_EQ(view->selectedPlaylistIdsForImport().size(), 3);
    view->startImportAsPlaylists();
    ASSERT_TRUE(waitFor([&] { return !view->isImporting(); }));

    // A failed playlist does not stop the others: the view reports two imported and, at the same
    // time, an error for the third.
    EXPECT_EQ(view->importResult(), formatText(QStringLiteral("import_playlists_imported"),
                                               {QStringLiteral("2"), localizedString(QStringLiteral("import_playlists_suffix"))}));
    // The error text has one line per failed playlist, each beginning with the playlist's name and
    // a colon.
    const QStringList failures = view->sourceErrorText().split(u'\n');
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QString(201, u'x') + QStringLiteral(": ")));

    // The playlists are created in the order they were selected, so the first entry is "big" and
    // the second "acc".
    const QList<RequestJournal::Entry> made = journal("POST", QStringLiteral("/api/playlists"));
    ASSERT_EQ(made.size(), 2);
    const QJsonObject big = QJsonDocument::fromJson(made[0].body).object();
    EXPECT_EQ(big.value("source").toString(), QStringLiteral("rekordbox"));
    EXPECT_EQ(big.value("sourcePlaylistId").toString(), QStringLiteral("big"));
    // 100 of the 250 local tracks, the same number as in the upload checked below.
    EXPECT_EQ(big.value("trackIds").toArray().size(), 100);
    const QJsonObject acc = QJsonDocument::fromJson(made[1].body).object();
    EXPECT_EQ(acc.value("trackIds").toArray().size(), 2);
    const QJsonObject firstUpload = QJsonDocument::fromJson(journal("POST", QStringLiteral("/tracks"))[0].body).object();
    EXPECT_EQ(firstUpload.value("tracks").toArray().size(), 100);
    EXPECT_EQ(firstUpload.value("playlistName").toString(), QStringLiteral("Big"));

    // An upload naming a playlist makes none of its own: the DJ has exactly two.
    const auto playlists = QCoro::waitFor(m_client.fetchPlaylists(false));
    ASSERT_TRUE(playlists.ok());
    EXPECT_EQ(playlists->size(), 2);
}

// The same list imported into a library (twice) and then as playlists: the
// event keeps one library with each song once, and the counter says so.
TEST_F(LibraryServiceTest, ImportingTheSameListAgainOrAsPlaylistsHoldsEachSongOnce)
{
    m_sources.rekordboxLists = {playlistNode("set", "Set", 3)};
    m_sources.rekordboxTrackLists.insert(QStringLiteral("set"), tracks(QStringLiteral("set"), 3));
    auto view = makeImportView();
    view->appeared();
    ASSERT_TRUE(waitFor([&] { return view->rekordboxPlaylists().size() == 1; }));
    view->toggleLibraryPlaylist(QStringLiteral("set"));
    ASSERT_TRUE(waitFor([&] { return !view->isLoadingTracks() && view->libraryPreviewTracks().size() == 3; }));
    view->openLibraryNameSheet();
    view->setLibraryName(QStringLiteral("Wedding"));
    // Selection and name stay in place, so the second round sends the same import again. The count
    // must remain 3 and not become 6.
    for (int round = 0; round < 2; ++round) {
        view->startImportToLibrary();
        ASSERT_TRUE(waitFor([&] { return !view->isImporting(); }));
        EXPECT_EQ(view->serverTrackCount(), 3) << "round " << round;
    }

    // The screen opened again: the name field holds its default, not "Wedding".
    view = makeImportView();
    // The new view starts empty and loads playlists and count again. The earlier one is already
    // destroyed, but both were given the same m_imports.
    view->appeared();
    ASSERT_TRUE(waitFor([&] { return view->rekordboxPlaylists().size() == 1 && view->serverTrackCount() == 3; }));
    view->selectMode(ImportMode::playlist);
    view->togglePlaylistForImport(false, QStringLiteral("set"));
    ASSERT_TRUE(waitFor([&] { return !view->isLoadingTracks(); }));
    m_service.service().journal().clear();
    view->startImportAsPlaylists();
    ASSERT_TRUE(waitFor([&] { return !view->isImporting(); }));
    EXPECT_FALSE(view->hasSourceError()) << view->sourceErrorText().toStdString();
    // A library name here would file the songs into a library once more; the check further down
    // expects "Wedding" to be the only one.
    EXPECT_FALSE(QJsonDocument::fromJson(journal("POST", QStringLiteral("/tracks")).value(0).body).object().contains("libraryName"));

    EXPECT_EQ(view->serverTrackCount(), 3);
    EXPECT_EQ(m_rig.session->cachedTracks().size(), 3);
    const auto libraries = QCoro::waitFor(m_client.fetchLibraries());
    ASSERT_TRUE(libraries.ok());
    ASSERT_EQ(libraries->size(), 1);
    EXPECT_EQ(libraries->first().name, QStringLiteral("Wedding"));
    const auto playlists = QCoro::waitFor(m_client.fetchPlaylists(false));
    ASSERT_TRUE(playlists.ok());
    ASSERT_EQ(playlists->size(), 1);
}

TEST_F(LibraryServiceTest, DeletingASourceRemovesExactlyWhatTheEventLists)
{
    // Two libraries of the event hold the source; the active one is the event's track list.
    QList<TrackInput> inputs;
    // The source contains & and =, the two characters that separate parts of a URL query.
    for (const RekordboxTrack &t : tracks(QStringLiteral("a"), 2))
        inputs << makeTrackInput(t, QStringLiteral("x&y=1"));
    // The same two tracks go up under two library names, so each library holds its own copies.
    ASSERT_TRUE(QCoro::waitFor(m_client.uploadTracks(inputs, QStringLiteral("Active"), std::nullopt)).ok());
    ASSERT_TRUE(QCoro::waitFor(m_client.uploadTracks(inputs, QStringLiteral("Other"), std::nullopt)).ok());
    const auto libraries = QCoro::waitFor(m_client.fetchLibraries());
    ASSERT_TRUE(libraries.ok());
    ASSERT_EQ(libraries->size(), 2);
    // The active library is picked by position, not by name, so the test does not depend on the
    // order in which the service lists them. Both ids are linked to the event.
    EventPreferences prefs = EventPreferences::defaults();
    prefs.activeLibraryId = libraries->at(0).id;
    prefs.libraryIds = {libraries->at(0).id, libraries->at(1).id};
    ASSERT_TRUE(QCoro::waitFor(m_client.updatePreferences(prefs)).ok());

    LibraryView view;
    m_rig.handTo(view);
    view.setApi(&m_api);
    view.setSources(&m_sources);
    view.appeared();
    // Two tracks and not four: the view shows the active library only.
    ASSERT_TRUE(waitFor([&] { return !view.isLoadingLibraries() && view.tracks().size() == 2; }));
    view.chooseSourceToDelete(QStringLiteral("x&y=1"));
    // Choosing a source deletes nothing yet. The confirmation appears asynchronously, and the
    // count it shows is read only after that.
    ASSERT_TRUE(waitFor([&] { return view.showDeleteSourceConfirm(); }));
    // The confirmation counts what the event lists, so the other library's two copies are not
    // included.
    EXPECT_EQ(view.sourceDeletionEventCount(), 2);
    m_service.service().journal().clear();
    view.confirmDeleteSource();
    ASSERT_TRUE(waitFor([&] { return !view.isDeletingSource(); }));
    const QList<RequestJournal::Entry> deletes = journal("DELETE", QStringLiteral("/tracks"));
    ASSERT_EQ(deletes.size(), 1);
    // & becomes %26 and = becomes %3D. Unescaped, the query would read as source=x plus a second
    // parameter y=1, which names a different source.
    EXPECT_EQ(deletes[0].query, QStringLiteral("source=x%26y%3D1")); // one query value

    // The listed two are gone; the other library keeps its copies.
    const auto listed = QCoro::waitFor(m_client.fetchTracks(std::nullopt, QStringLiteral("x&y=1")));
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->tracks.isEmpty());
    // Read by its library id, because the event's own track list would not show these copies.
    const auto other = QCoro::waitFor(m_client.fetchLibraryTracks(libraries->at(1).id));
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->size(), 2);
}

} // namespace
