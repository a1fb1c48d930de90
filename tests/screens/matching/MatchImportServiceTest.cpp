// Imports of match results against the stand-in web service on a free
// loopback port: the requests each screen sends, in order and with their
// bodies, read back from the service's request journal; and an import the DJ
// leaves for another playlist while its replies are still on their way.

#include "MatchFakes.h"
#include "MessagesFixture.h"
#include "ScreenRig.h"

#include "AppleMusicMatchView.h"
#include "MatchImportCalls.h"
#include "SpotifyMatchView.h"
#include "Waits.h"

#include "live/EventSession.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matchscreens;
using namespace jukora::matchscreens::test;

// A signed-in DJ with one online event on the stand-in, and a playlist of
// three tracks: one the library holds, one it does not, and the first again.
class MatchImportServiceTest : public messages::test::StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The settings the screens are handed read rekordbox.
        settingsStore().update([](AppSettings &s) { s.lastRekordboxPath = QStringLiteral("/db/master.db"); });
        m_library.tracks = {libraryTrack(QStringLiteral("Sunrise"), QStringLiteral("Kora"), QStringLiteral("rb-1"),
                                         QStringLiteral("rekordbox"))};
        FetchedPlaylist playlist;
        playlist.name = QStringLiteral("Club Night");
        playlist.owner = QStringLiteral("dj");
        playlist.tracks = {streamingTrack(QStringLiteral("s1"), QStringLiteral("Sunrise"), QStringLiteral("Kora")),
                           streamingTrack(QStringLiteral("s2"), QStringLiteral("Thunder Road"), QStringLiteral("Mtume")),
                           streamingTrack(QStringLiteral("s3"), QStringLiteral("Sunrise"), QStringLiteral("Kora"))};
        m_playlists.playlists.insert(QStringLiteral("club"), playlist);
        FetchedPlaylist other;
        other.name = QStringLiteral("Afterhours");
        other.tracks = {streamingTrack(QStringLiteral("s9"), QStringLiteral("Velvet Sky"), QStringLiteral("Zenith"))};
        m_playlists.playlists.insert(QStringLiteral("after"), other);
    }

    MatchScreenServices services() { return fakeServices(m_library, m_api, m_app.prefs(), m_playlists); }

    // Matches the playlist on the screen and empties the journal.
    void matched(MatchScreen &view, const std::function<void(const QString &)> &choose, const QString &playlist)
    {
        m_app.handTo(view);
        // The session's imports of the screen's kind, as the application makes them.
        std::unique_ptr<MatchImports> &imports
            = qobject_cast<SpotifyMatchView *>(&view) ? m_spotifyImports : m_appleMusicImports;
        if (!imports)
            imports = std::make_unique<MatchImports>(*m_app.session);
        view.setImports(imports.get());
        choose(playlist);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, jukora::test::kGiveUpMs));
        ASSERT_EQ(view.results()->confirmedCount(), playlist == QLatin1String("club") ? 2 : 0);
        m_service.service().journal().clear();
    }

    QStringList journalLines() const
    {
        QStringList out;
        for (const RequestJournal::Entry &e : m_service.service().journal().entries())
            out << QString::fromLatin1(e.method) + u' ' + e.path + (e.query.isEmpty() ? QString() : u'?' + e.query);
        return out;
    }
    QJsonObject firstBody(const QByteArray &method, const QString &path) const
    {
        for (const RequestJournal::Entry &e : m_service.service().journal().entries()) {
            if (e.method == method && e.path == path)
                return QJsonDocument::fromJson(e.body).object();
        }
        return {};
    }
    // The server's id of the event track with that source id.
    qint64 serverId(const QString &sourceId)
    {
        const auto tracks = QCoro::waitFor(m_client.fetchTracksOf(eventId(), std::nullopt, std::nullopt));
        EXPECT_TRUE(tracks.ok());
        for (const Track &t : tracks->tracks) {
            if (t.sourceId == sourceId)
                return t.id;
        }
        return -1;
    }
    QList<ServerPlaylist> serverPlaylists()
    {
        const auto playlists = QCoro::waitFor(m_client.fetchPlaylists(true));
        EXPECT_TRUE(playlists.ok());
        return playlists.ok() ? *playlists : QList<ServerPlaylist>();
    }

    FixedLibrary m_library;
    PlaylistTable m_playlists;
    APIClientMatchImport m_api {m_client};
    std::unique_ptr<MatchImports> m_spotifyImports;
    std::unique_ptr<MatchImports> m_appleMusicImports;
};

TEST_F(MatchImportServiceTest, EachScreenSendsTheImportsRequestsInOrder)
{
    struct Case {
        const char *name;
        bool spotify;
        QString source;
        QString streamingId; // the source id the track the library lacks is sent under
    };
    for (const Case &c : {Case {"Spotify", true, QStringLiteral("spotify"), QStringLiteral("s2")},
                          Case {"Apple Music", false, QStringLiteral("applemusic"), QStringLiteral("applemusic:s2")}}) {
        SCOPED_TRACE(c.name);
        matching::ITunesLibraryService itunes;
        std::unique_ptr<MatchScreen> screen;
        if (c.spotify)
            screen = std::make_unique<SpotifyMatchView>(withSpotify(services(), matching::SpotifyService::shared()));
        else
            screen = std::make_unique<AppleMusicMatchView>(withMusicLibrary(services(), itunes));
        auto *spotify = qobject_cast<SpotifyMatchView *>(screen.get());
        auto *appleMusic = qobject_cast<AppleMusicMatchView *>(screen.get());
        matched(*screen, [&](const QString &id) { spotify ? spotify->choosePlaylist(id) : appleMusic->choosePlaylist(id); },
                QStringLiteral("club"));
        if (HasFatalFailure())
            return;
        screen->setLibraryName(QStringLiteral(" Club "));
        const int playlistsBefore = int(serverPlaylists().size());
        m_service.service().journal().clear();

        QCoro::waitFor(screen->importMatchResultsTask());
        ASSERT_TRUE(screen->error() == std::nullopt) << screen->errorMessage().toStdString();

        const QString tracksPath = QStringLiteral("/api/events/%1/tracks").arg(eventId());
        // The event's tracks and the libraries for the limit, then the upload.
        QStringList expected {QStringLiteral("GET ") + tracksPath, QStringLiteral("GET /api/libraries"),
                              QStringLiteral("POST ") + tracksPath, QStringLiteral("GET ") + tracksPath,
                              QStringLiteral("POST /api/playlists")};
        if (c.spotify)
            expected << QStringLiteral("GET /api/playlists?includeTracks=true");
        expected << QStringLiteral("GET ") + tracksPath;
        EXPECT_EQ(journalLines(), expected);

        const QJsonObject upload = firstBody("POST", tracksPath);
        EXPECT_EQ(upload.value(QStringLiteral("libraryName")).toString(), QStringLiteral("Club"));
        const QJsonArray records = upload.value(QStringLiteral("tracks")).toArray();
        ASSERT_EQ(records.size(), 3);
        EXPECT_EQ(records[0][QStringLiteral("source")].toString(), QStringLiteral("rekordbox"));
        EXPECT_EQ(records[0][QStringLiteral("sourceId")].toString(), QStringLiteral("rb-1"));
        EXPECT_EQ(records[0][QStringLiteral("rekordboxId")].toString(), QStringLiteral("rb-1"));
        EXPECT_EQ(records[1][QStringLiteral("source")].toString(), c.source);
        EXPECT_EQ(records[1][QStringLiteral("sourceId")].toString(), c.streamingId);
        EXPECT_EQ(records[2][QStringLiteral("sourceId")], records[0][QStringLiteral("sourceId")]);

        // The playlist has the server's ids in playlist order, the repeat included.
        const qint64 first = serverId(QStringLiteral("rb-1"));
        const qint64 second = serverId(c.streamingId);
        const QJsonObject created = firstBody("POST", QStringLiteral("/api/playlists"));
        EXPECT_EQ(created.value(QStringLiteral("name")).toString(), QStringLiteral("Club Night"));
        EXPECT_EQ(created.value(QStringLiteral("source")).toString(), c.source);
        EXPECT_EQ(created.value(QStringLiteral("sourcePlaylistId")).toString(QStringLiteral("absent")), QString());
        EXPECT_EQ(created.value(QStringLiteral("trackIds")).toArray(), (QJsonArray {first, second, first}));
        EXPECT_EQ(serverPlaylists().size(), playlistsBefore + 1);

        EXPECT_FALSE(screen->importResult().isEmpty());
        EXPECT_FALSE(screen->isImporting());
        EXPECT_FALSE(m_app.session->cachedTracks().isEmpty());
        if (spotify) {
            ASSERT_TRUE(spotify->importedPlaylist());
            EXPECT_EQ(spotify->importedPlaylist()->name, QStringLiteral("Club Night"));
        }
    }
}

TEST_F(MatchImportServiceTest, AnImportLeftForAnotherPlaylistFinishesWithoutTakingItsPlace)
{
    SpotifyMatchView view(withSpotify(services(), matching::SpotifyService::shared()));
    matched(view, [&](const QString &id) { view.choosePlaylist(id); }, QStringLiteral("club"));
    if (HasFatalFailure())
        return;

    // The DJ goes back and matches another playlist while the import's
    // replies are still on their way.
    view.importMatchResults();
    ASSERT_TRUE(view.isImporting());
    view.leavePlaylist();
    view.choosePlaylist(QStringLiteral("after"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isImporting() && !view.isLoading(); }, jukora::test::kGiveUpMs));

    // The import ran to its end for the playlist it started with ...
    const QJsonObject created = firstBody("POST", QStringLiteral("/api/playlists"));
    EXPECT_EQ(created.value(QStringLiteral("name")).toString(), QStringLiteral("Club Night"));
    EXPECT_EQ(created.value(QStringLiteral("trackIds")).toArray().size(), 3);
    EXPECT_FALSE(m_app.session->cachedTracks().isEmpty());
    // ... and the review of the other playlist is not marked as imported:
    // no result, no export sheet for the earlier playlist, import possible.
    EXPECT_EQ(view.playlistName(), QStringLiteral("Afterhours"));
    EXPECT_TRUE(view.importResult().isEmpty());
    EXPECT_FALSE(view.hasImportedPlaylist());
    EXPECT_TRUE(view.canImport());
}
