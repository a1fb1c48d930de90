// The export sheet's rekordbox and Spotify runs end to end: rekordbox through
// the real bridge and module into a plain-SQLite database with rekordbox's
// tables, read back by Python's sqlite3; Spotify through the real client
// against a fake Web API, whose requests are checked in order, with a part of
// the tracks that fails to go in.

#include "PlaylistsFakes.h"
#include "Waits.h"

#include "FakeHttpServer.h"
#include "RekordboxFixture.h"

#include "PlaylistExportSheet.h"
#include "PlaylistExportTargets.h"

#include "matching/SpotifyService.h"
#include "model/LocalizedString.h"
#include "platform/SecretBackend.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;
using djsoftware::DJResult;
using djsoftware::DJSoftwareType;
using djsoftware::ExportResult;
using Reply = jukora::test::FakeHttpServer::Reply;

namespace {

// Runs the event loop until the sheet shows its results (the rekordbox calls
// run on the Python thread, the Spotify calls on the network).
bool waitForResults(const PlaylistExportSheet &sheet)
{
    // Polls the sheet instead of waiting for a signal. processEvents lets the replies of the other
    // thread and the network arrive; without it the sheet would never get its results.
    QElapsedTimer timer;
    timer.start();
    while (!sheet.showResults() && timer.elapsed() < jukora::test::kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks the sheet once more rather than returning false on a timeout, so a result that came in
    // the last round still counts.
    return sheet.showResults();
}

// The playlist's entries as Python's sqlite3 reads them: "content id|file|title".
QStringList pythonPlaylist(const QString &database, const QString &folder, const QString &name)
{
    QProcess python;
    // A separate process opens the database file itself, so it sees what was really written and
    // not the state of the exporter's connection. Folder and playlist go as one argument, as in
    // "Jukora/Gig: Nacht".
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(JUKORA_PLAYLISTS_TEST_DIR "/read_exports.py"),
                                                      QStringLiteral("rekordbox"), database, folder + u'/' + name});
    python.waitForFinished(jukora::test::kGiveUpMs);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. On a failure
    // the script's error output is shown and the list is still returned.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Without SkipEmptyParts the newline at the end would add an empty entry and the callers' line
    // counts would be off by one.
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The application's programs, with Spotify the client of the test.
class SpotifyOnTestServer final : public PlaylistExportTargets {
public:
    explicit SpotifyOnTestServer(matching::SpotifyService &spotify) : m_spotify(spotify) {}

    // A fixed answer, so that the test does not depend on what runs on the machine.
    bool isRekordboxRunning() const override { return false; }
    bool isSpotifyLoggedIn() const override { return m_spotify.isLoggedIn(); }
    DJResult<ExportResult> exportToVirtualDJ(const QList<Track> &tracks, const QString &name,
                                             const std::optional<QString> &folder, const QString &home) override
    {
        return m_programs.exportToVirtualDJ(tracks, name, folder, home);
    }
    DJResult<ExportResult> exportToSerato(const QList<Track> &tracks, const QString &name,
                                          const std::optional<QString> &parent, const QString &folder) override
    {
        return m_programs.exportToSerato(tracks, name, parent, folder);
    }
    QCoro::Task<DJResult<ExportResult>> exportToRekordbox(QList<Track> tracks, QString name, QString db,
                                                          QString support) override
    {
        return m_programs.exportToRekordbox(std::move(tracks), std::move(name), std::move(db),
                                                            std::move(support));
    }
    QCoro::Task<DJResult<ExportResult>> exportToSpotify(QList<Track> tracks, QString name) override
    {
        // The real export code, but with the test's client handed in. The other exports go to the
        // application's own targets unchanged.
        return djsoftware::PlaylistExportService::exportToSpotify(std::move(tracks), std::move(name), m_spotify);
    }
    QCoro::Task<DJResult<ExportResult>> exportToAppleMusic(QList<Track> tracks, QString name) override
    {
        return m_programs.exportToAppleMusic(std::move(tracks), std::move(name));
    }

private:
    // Only a reference: the service must outlive this object and any export started through it.
    matching::SpotifyService &m_spotify;
    ProgramExportTargets m_programs;
};

// Nothing to open in a test: the sign-in is the stored refresh token.
class NoBrowser final : public matching::AuthorizationSession {
public:
    QCoro::Task<matching::AuthorizationOutcome> authorize(QUrl, QString) override
    {
        // An attempt to sign in ends at once with an error instead of waiting for somebody at a
        // browser.
        co_return matching::AuthorizationOutcome {std::nullopt, QStringLiteral("no browser in tests")};
    }
};

QStringList urisOf(const QByteArray &body)
{
    // Keeps the order of the array, which the batch checks compare. A body that is not JSON, or
    // has no "uris", gives an empty list and so fails the comparison.
    QStringList uris;
    for (const QJsonValue &uri : QJsonDocument::fromJson(body).object().value(QStringLiteral("uris")).toArray())
        uris << uri.toString();
    return uris;
}

} // namespace

TEST(ExportAccountsRoundTrip, RekordboxGetsThePlaylistInOrderAndPythonReadsItBack)
{
    jukora::test::RekordboxFixture fixture;
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    // The path is read from the fixture's database, so that the track below matches a stored file
    // exactly. Without such a row the value is empty, which the ASSERT catches.
    const QString knownFile =
        fixture.rows(QStringLiteral("SELECT FolderPath FROM djmdContent WHERE ID = '1007'")).value(0).value(0).toString();
    ASSERT_FALSE(knownFile.isEmpty());
    // Umlauts and a long dash, which have to survive the bridge, the database and Python's output.
    const QString newFile = QStringLiteral("/Music/Neu/Ünïcode – Bänd.mp3");

    // Each of the five tracks stands for another case: a rekordbox id of its own, an id through
    // its source, a file the collection knows, no file at all, and a file that is new.
    QList<Track> tracks;
    Track byId = makeTrack(1, QStringLiteral("By id"));
    byId.rekordboxId = QStringLiteral("1004");
    Track bySource = makeTrack(2, QStringLiteral("By source id"));
    bySource.source = QStringLiteral("rekordbox");
    bySource.sourceId = QStringLiteral("1002");
    Track known = makeTrack(3, QStringLiteral("Known file"));
    known.folderPath = knownFile;
    Track streamed = makeTrack(4, QStringLiteral("Only streamed")); // nothing to place: skipped
    streamed.source = QStringLiteral("spotify");
    streamed.sourceId = QStringLiteral("sp4");
    Track added = makeTrack(5, QStringLiteral("Nachtzug"), QStringLiteral("Bänd"));
    added.folderPath = newFile;
    tracks << byId << bySource << known << streamed << added;

    jukora::test::ScreenRig app;
    AppSettings settings = jukora::test::ScreenRig::defaultSettings();
    // Both paths lead to the fixture, so the export works on its database and not on one of the
    // machine.
    settings.lastRekordboxPath = fixture.dbPath();
    settings.lastRekordboxAppSupportPath = fixture.appSupportPath();
    app.make(settings);
    ProgramExportTargets programs;
    QPointer<PlaylistExportSheet> sheet = PlaylistExportSheet::create(
        makePlaylist(7, QStringLiteral("Gig: Nacht"), QStringLiteral("rekordbox"), tracks), app.settings.get(), programs);
    // Four of five: the sheet already leaves out the streamed track before the export runs.
    EXPECT_EQ(sheet->shownCount(DJSoftwareType::rekordbox), 4);
    sheet->setChosen(DJSoftwareType::rekordbox, true);
    sheet->runExport();
    ASSERT_TRUE(waitForResults(*sheet));

    ASSERT_EQ(sheet->results().size(), 1);
    // Four placed, one left out and no error text, which together account for the five tracks.
    EXPECT_EQ(sheet->results().first(), (ExportResult {DJSoftwareType::rekordbox, 4, 1, std::nullopt}));
    const QStringList lines = pythonPlaylist(fixture.dbPath(), QStringLiteral("Jukora"), QStringLiteral("Gig: Nacht"));
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    // 1004 comes before 1002, so the playlist follows the given order and not the ids. The "|" in
    // the pattern keeps a longer id such as 10041 from matching.
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("1004|")));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("1002|")));
    // Fields 0 and 1 are id and file. The known file got its existing entry 1007 and no second
    // one.
    EXPECT_EQ(lines.at(2).section(u'|', 0, 1), QStringLiteral("1007|") + knownFile);
    // The file rekordbox did not know joined its collection.
    EXPECT_EQ(lines.at(3).section(u'|', 1), newFile + QStringLiteral("|Nachtzug"));
    EXPECT_GT(lines.at(3).section(u'|', 0, 0).toLongLong(), 1020); // past the fixture's 20 tracks
    // The DJ's own playlists are as they were.
    EXPECT_EQ(fixture.playlistContent(QStringLiteral("11")), (QStringList {"1001", "1002", "1003"}));
}

TEST(ExportAccountsRoundTrip, SpotifyGetsTheTracksInBatchesAndAFailedBatchCountsAsLeftOut)
{
    jukora::test::ScreenRig app;
    AppSettings settings = jukora::test::ScreenRig::defaultSettings();
    settings.spotifyClientId = QStringLiteral("client123");
    app.make(settings);
    platform::MemorySecretBackend backend;
    // Client id, client secret and refresh token together make the service count as logged in,
    // without any browser.
    backend.setItem(QString::fromLatin1(matching::StreamingSecrets::kService),
                    QString::fromLatin1(matching::StreamingSecrets::kSpotifyClientSecret), "s3cret");
    backend.setItem(QString::fromLatin1(matching::StreamingSecrets::kService),
                    QString::fromLatin1(matching::StreamingSecrets::kSpotifyRefreshToken), "refresh");
    matching::StreamingSecrets secrets(backend, app.prefs(), matching::SettingsAccess::of(*app.settings));
    jukora::test::FakeHttpServer server;
    NoBrowser browser;
    matching::SpotifyEndpoints endpoints;
    // Sign-in and Web API share the one fake server, so their requests land in a single list whose
    // order can be checked.
    endpoints.accounts = QUrl(server.baseUrl());
    endpoints.api = QUrl(server.baseUrl());
    matching::SpotifyService spotify({secrets, app.prefs(), browser, endpoints});
    ASSERT_TRUE(spotify.isLoggedIn());

    server.reply("POST", "/api/token", Reply {200, R"({"access_token":"user-token","expires_in":3600})"});
    // The ids in the replies build the next paths: "dj" leads to /v1/users/dj/playlists, and
    // "list1" to /v1/playlists/list1/tracks.
    server.reply("GET", "/v1/me", Reply {200, R"({"id":"dj"})"});
    server.reply("POST", "/v1/users/dj/playlists", Reply {201, R"({"id":"list1"})"});
    // Two replies for the same request are used in turn: the first batch gets the 201, the second
    // the 500.
    server.reply("POST", "/v1/playlists/list1/tracks", Reply {201, R"({"snapshot_id":"a"})"});
    server.reply("POST", "/v1/playlists/list1/tracks", Reply {500, "{}"}); // the last five do not go in

    // 105 Spotify tracks, two with only a file and one Spotify track without an id.
    QList<Track> tracks;
    QStringList uris;
    // 105 tracks are five more than one batch of 100 holds, so two requests are needed: sp0 to
    // sp99, then sp100 to sp104.
    for (int i = 0; i < 105; ++i) {
        Track t = makeTrack(i + 1, QStringLiteral("S%1").arg(i));
        t.source = QStringLiteral("spotify");
        t.sourceId = QStringLiteral("sp%1").arg(i);
        tracks << t;
        uris << QStringLiteral("spotify:track:sp%1").arg(i);
    }
    // Both file tracks lie within the first hundred places. If the list were cut into batches
    // before they are dropped, the first request would carry 98 URIs instead of 100.
    tracks.insert(3, fileTrack(200, QStringLiteral("f1")));
    tracks.insert(50, fileTrack(201, QStringLiteral("f2")));
    Track noId = makeTrack(202, QStringLiteral("no id"));
    noId.source = QStringLiteral("spotify");
    tracks << noId;

    SpotifyOnTestServer targets(spotify);
    QPointer<PlaylistExportSheet> sheet = PlaylistExportSheet::create(
        makePlaylist(8, QStringLiteral("Set & Friends"), QStringLiteral("spotify"), tracks), app.settings.get(), targets);
    sheet->refresh();
    // 105 of the 108 tracks: two files and the one without an id do not count.
    EXPECT_EQ(sheet->shownCount(DJSoftwareType::spotify), 105);
    sheet->setChosen(DJSoftwareType::spotify, true);
    ASSERT_TRUE(sheet->canExport());
    sheet->runExport();
    ASSERT_TRUE(waitForResults(*sheet));

    // The whole list is compared, so it also shows that one token serves all calls and that the
    // failed batch is not sent again.
    EXPECT_EQ(server.requestLines(),
              (QStringList {"POST /api/token", "GET /v1/me", "POST /v1/users/dj/playlists",
                            "POST /v1/playlists/list1/tracks", "POST /v1/playlists/list1/tracks"}));
    // Requests are picked by their place in the list above: 2 creates the playlist, 3 and 4 carry
    // the batches. The "&" in the name must arrive unchanged.
    const QJsonObject created = QJsonDocument::fromJson(server.requests().at(2).body).object();
    EXPECT_EQ(created.value(QStringLiteral("name")).toString(), QStringLiteral("Set & Friends"));
    EXPECT_EQ(urisOf(server.requests().at(3).body), uris.mid(0, 100));
    EXPECT_EQ(urisOf(server.requests().at(4).body), uris.mid(100));
    // Starts at 1 because request 0 is the one that fetches the token.
    for (const auto &request : server.requests().mid(1))
        EXPECT_EQ(request.header("Authorization"), "Bearer user-token");

    // 100 went in; the five of the failed batch and the three without an id are left out.
    ASSERT_EQ(sheet->results().size(), 1);
    // 100 and 8 add up to the 108 tracks. A batch that fails after others went in raises the count
    // of those left out but sets no error.
    EXPECT_EQ(sheet->results().first(), (ExportResult {DJSoftwareType::spotify, 100, 8, std::nullopt}));
    // The row for the layout follows suit: not failed, with both numbers in its text. The expected
    // text comes from the same localized string, so the check holds in any language.
    const QVariantMap line = sheet->resultRows().first().toMap();
    EXPECT_FALSE(line.value(QStringLiteral("failed")).toBool());
    EXPECT_EQ(line.value(QStringLiteral("detail")).toString(),
              localizedString(QStringLiteral("playlist_export_result_ok")).arg(100).arg(8));
}
