// The library manager against a fake link server, standby listener and
// rekordbox module, on the manual clock.

#include "CDJLibraryFakes.h"
#include "djsoftware/rekordbox/RekordboxErrors.h"
#include "model/AppSettings.h"

#include "TestPreferences.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace jukora;
using namespace jukora::cdjlibrary;
using namespace jukora::cdjlibrary::test;
using Mode = CDJLibraryManager::Mode;

namespace {

const QString kPlayer = QStringLiteral("192.168.1.32");

CDJPeer cdj(qint64 number = 2, const QString &address = kPlayer)
{
    return ManagerFixture::peer(QStringLiteral("CDJ"), number, address);
}

CDJPeer mixer()
{
    return ManagerFixture::peer(QStringLiteral("Mixer"), 33, QStringLiteral("192.168.1.33"));
}

void writeCacheFile(const QString &folder, const char *name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

MusicRequest confirmedRequest(qint64 id, qint64 trackId, qint64 votes = 0)
{
    MusicRequest r;
    r.id = id;
    r.trackId = trackId;
    r.title = QStringLiteral("Title %1").arg(trackId);
    r.artist = QStringLiteral("Artist %1").arg(trackId);
    r.status = RequestStatus::confirmed;
    r.voteCount = votes;
    return r;
}

QList<quint32> playlistIds(const ManagerFixture &f, quint32 playlist)
{
    for (const CDJPlaylist &p : f.link.library->playlists()) {
        if (p.id == playlist)
            return p.trackIds;
    }
    return {};
}

} // namespace

TEST(CDJLibraryManagerTest, StartsOffAndLoadsTheCacheFiles)
{
    ManagerFixture empty;
    empty.make();
    EXPECT_EQ(empty.manager->mode(), Mode::off);
    EXPECT_EQ(empty.manager->statusText(), QStringLiteral("Aus"));
    EXPECT_EQ(empty.manager->cacheCount(), 0);
    EXPECT_TRUE(empty.manager->idMap().isEmpty());
    EXPECT_EQ(empty.clock.pendingCount(), 0u);  // nothing runs before settings arrive
    EXPECT_EQ(empty.standby.created, 0);

    ManagerFixture f;
    writeCacheFile(f.cacheFolder(), "tracks.json", R"([{"id": 5}, {"id": 6}])");
    writeCacheFile(f.cacheFolder(), "idmap.json", R"({"12": 5, "+7": 6, "abc": 1, "": 2})");
    f.make();
    EXPECT_EQ(f.manager->cacheCount(), 2);
    EXPECT_EQ(f.manager->idMap(), (QHash<qint64, quint32> {{12, 5}, {7, 6}}));
    // A central state matching requests sees the mapped id first.
    EXPECT_EQ(f.api().rekordboxIdText(12, {libraryTrack(12, QStringLiteral("99"))}), QStringLiteral("5"));
    EXPECT_EQ(f.api().rekordboxIdText(13, {libraryTrack(13, QStringLiteral("99"))}), QStringLiteral("99"));
}

TEST(CDJLibraryManagerTest, ReadinessModes)
{
    ManagerFixture f;
    f.make();
    QSignalSpy modes(f.manager.get(), &CDJLibraryManager::modeChanged);
    f.apply(AppSettings {});  // disabled while off: no change
    EXPECT_EQ(modes.count(), 0);

    f.apply(ManagerFixture::enabled());
    EXPECT_EQ(f.manager->mode(), Mode::standby);
    EXPECT_EQ(f.manager->statusText(), QStringLiteral("Bereitschaft – warte auf CDJs im Netzwerk"));
    EXPECT_TRUE(f.capture.contains(QStringLiteral("applySettings: enabled=true mode=off")));

    // Offline event: players are only counted.
    f.standbyReports({cdj(), ManagerFixture::peer(QStringLiteral("rekordbox"), 1, QStringLiteral("192.168.1.40"))});
    EXPECT_EQ(f.manager->statusText(), QStringLiteral("Bereitschaft – Event ist offline (1 CDJ im Netz)"));
    EXPECT_EQ(f.link.created, 0);
    EXPECT_TRUE(f.capture.contains(QStringLiteral("Ein rekordbox auf einem anderen Rechner ist im Netz")));

    // Going online with a player already seen starts the server at once.
    f.api().setEventOnline(true);
    EXPECT_EQ(f.manager->mode(), Mode::active);
    EXPECT_TRUE(f.manager->isRunning());
    EXPECT_EQ(f.manager->statusText(), QStringLiteral("Aktiv als „Jukora Library“ auf eth0 192.168.1.10"));
    EXPECT_TRUE(f.capture.contains(QStringLiteral("CDJ im Netz erkannt (CDJ-3000 @ 192.168.1.32) → Library wird aktiviert")));
    EXPECT_EQ(f.standby.current, nullptr);  // the listener was stopped
    // The same value again does nothing.
    f.capture.clear();
    f.api().setEventOnline(true);
    EXPECT_FALSE(f.capture.contains(QStringLiteral("Event online")));

    // A player on the link keeps it; without one for 30 s it goes back to standby.
    f.serverReports({cdj(), mixer()});
    f.advance(40s);
    EXPECT_EQ(f.manager->mode(), Mode::active);
    f.serverReports({mixer()});
    f.advance(29s);
    f.serverReports({cdj(3, QStringLiteral("192.168.1.34"))});  // back within 30 s: the check is cancelled
    f.advance(10s);
    EXPECT_EQ(f.manager->mode(), Mode::active);
    f.serverReports({});
    f.advance(30s);
    EXPECT_EQ(f.manager->mode(), Mode::standby);
    EXPECT_TRUE(f.capture.contains(QStringLiteral("Seit 30 s kein CDJ mehr im Netz → zurück in Bereitschaft")));
    EXPECT_TRUE(f.manager->peers().isEmpty());
    EXPECT_EQ(f.link.stopped, 1);

    // The other computer's rekordbox was warned about once; it never blocks.
    f.standbyReports({cdj(), ManagerFixture::peer(QStringLiteral("rekordbox"), 1, QStringLiteral("192.168.1.40"))});
    EXPECT_FALSE(f.capture.contains(QStringLiteral("Ein rekordbox auf einem anderen Rechner")));
    EXPECT_EQ(f.manager->mode(), Mode::active);

    // Offline while active: standby at once.
    f.api().setEventOnline(false);
    EXPECT_EQ(f.manager->mode(), Mode::standby);
    EXPECT_FALSE(f.manager->isRunning());

    // Switching off stops everything; again while off tells no observer.
    modes.clear();
    f.apply(AppSettings {});
    EXPECT_EQ(f.manager->mode(), Mode::off);
    EXPECT_EQ(f.manager->statusText(), QStringLiteral("Aus"));
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(f.clock.pendingCount(), 0u);  // no retry, idle or watch left
    f.apply(AppSettings {});
    EXPECT_EQ(modes.count(), 1);
}

TEST(CDJLibraryManagerTest, IdleCheckArmsWhenTheServerStarts)
{
    // The players that woke the source never link: it must not stay active.
    ManagerFixture f;
    f.make();
    f.activate();
    ASSERT_EQ(f.manager->mode(), Mode::active);
    f.advance(30s);
    EXPECT_EQ(f.manager->mode(), Mode::standby);
    EXPECT_EQ(f.standby.started, 2);  // listening again
}

TEST(CDJLibraryManagerTest, FailuresRetryInStandby)
{
    ManagerFixture f;
    f.make();

    // rekordbox on this computer: no listener, a re-check every 10 s, and the
    // watch's own warning.
    f.rekordbox.running = true;
    f.apply(ManagerFixture::enabled());
    EXPECT_EQ(f.standby.created, 0);
    EXPECT_EQ(f.manager->statusText(),
              QStringLiteral("Bereitschaft – rekordbox läuft (belegt die Link-Ports), prüfe erneut in 10 s"));
    EXPECT_TRUE(f.capture.contains(QStringLiteral("rekordbox läuft auf diesem Rechner – CDJ-Library kann erst starten")));
    EXPECT_TRUE(f.manager->rekordboxLocalRunning());
    f.advance(10s);
    EXPECT_EQ(f.standby.created, 0);

    // rekordbox quits: the watch notices within 5 s and listens at once.
    f.rekordbox.running = false;
    f.advance(5s);
    EXPECT_TRUE(f.capture.contains(QStringLiteral("rekordbox wurde beendet")));
    EXPECT_EQ(f.standby.started, 1);

    // The listener's port is taken: the error is shown and retried.
    f.standby.startError = QStringLiteral("Port 50000 belegt");
    f.apply(AppSettings {});
    f.apply(ManagerFixture::enabled());
    EXPECT_EQ(f.manager->lastError(), QStringLiteral("Port 50000 belegt"));
    EXPECT_EQ(f.manager->statusText(), QStringLiteral("Bereitschaft – Port belegt, prüfe erneut in 10 s"));
    EXPECT_TRUE(f.capture.contains(QStringLiteral("Bereitschaft: Port 50000 belegt")));
    f.standby.startError.reset();
    f.advance(10s);
    EXPECT_EQ(f.manager->statusText(), QStringLiteral("Bereitschaft – warte auf CDJs im Netzwerk"));
    EXPECT_EQ(f.manager->lastError(), std::nullopt);

    // The server cannot start: standby without a listener until the retry.
    f.link.startError = QStringLiteral("Kein Netzwerk-Interface mit IPv4-Adresse gefunden.");
    f.api().setEventOnline(true);
    f.standbyReports({cdj()});
    EXPECT_EQ(f.manager->mode(), Mode::standby);
    EXPECT_EQ(f.manager->statusText(), QStringLiteral("Start fehlgeschlagen – erneuter Versuch in 10 s"));
    EXPECT_EQ(f.manager->lastError(), f.link.startError);
    EXPECT_EQ(f.standby.current, nullptr);
    const int listeners = f.standby.started;
    f.advance(10s);
    EXPECT_EQ(f.standby.started, listeners + 1);

    // rekordbox started while active: only a warning.
    f.link.startError.reset();
    f.standbyReports({cdj()});
    ASSERT_EQ(f.manager->mode(), Mode::active);
    f.serverReports({cdj()});
    f.rekordbox.running = true;
    f.advance(5s);
    EXPECT_TRUE(f.capture.contains(QStringLiteral("rekordbox wurde auf diesem Rechner gestartet")));
    EXPECT_EQ(f.manager->mode(), Mode::active);
    f.apply(AppSettings {});
    EXPECT_TRUE(f.manager->rekordboxLocalRunning());  // survives switching off
}

TEST(CDJLibraryManagerTest, SettingsChangesWhileActive)
{
    ManagerFixture f;
    f.make();
    f.activate();
    f.serverReports({cdj()});
    ASSERT_EQ(f.manager->mode(), Mode::active);

    CDJLinkSettings column;
    column.column = CDJColumn::bpm;
    column.playedAfterSeconds = 90;
    f.apply(ManagerFixture::enabled(column));
    EXPECT_EQ(f.link.updates.size(), 1);
    EXPECT_EQ(f.manager->mode(), Mode::active);
    EXPECT_EQ(f.clock.pendingDelays().back(), 300ms);  // the menus are rebuilt by a sync

    CDJLinkSettings renamed = column;
    renamed.deviceName = QStringLiteral("Bar");
    f.apply(ManagerFixture::enabled(renamed));
    EXPECT_EQ(f.manager->mode(), Mode::standby);
    EXPECT_EQ(f.link.stopped, 1);
}

TEST(CDJLibraryManagerTest, NowPlayingPlayedAndTags)
{
    ManagerFixture f;
    writeCacheFile(f.cacheFolder(), "tracks.json", R"([{"id": 7, "title": "Seven", "artist": "A"}, {"id": 8, "title": "Eight", "artist": "B"}])");
    f.make();
    CDJLinkSettings link;
    link.playedAfterSeconds = 4;  // counts as 5: reported at the third tick
    f.activate(link);
    f.serverReports({cdj(2), cdj(3, QStringLiteral("192.168.1.34"))});

    const auto deck = [&f](qint64 player, quint32 track, bool playing, bool onAir, const QString &address) {
        CDJDeckState d;
        d.player = player;
        d.address = address;
        d.trackId = track;
        d.isPlaying = playing;
        d.onAir = onAir;
        d.fromLibrary = true;
        d.updatedAt = f.now();
        return d;
    };
    const auto report = [&f](const CDJDeckState &d) {
        f.link.decks.insert(d.player, d);
        f.link.current->onDeckChanged(d);
    };

    // No mixer: playing is enough. A repeat of the same deck and track (on-air
    // flag changed) announces nothing; another track and back announces again.
    report(deck(2, 7, true, false, kPlayer));
    report(deck(2, 7, true, true, kPlayer));
    report(deck(2, 8, true, true, kPlayer));
    report(deck(2, 7, true, true, kPlayer));
    report(deck(2, 99, true, true, kPlayer));  // not cached: never announced
    EXPECT_EQ(f.nowPlaying, (QStringList {QStringLiteral("A – Seven"), QStringLiteral("B – Eight"), QStringLiteral("A – Seven")}));

    // Play time: two decks on track 7; the first to reach 5 s reports once.
    f.link.decks.clear();
    report(deck(2, 7, true, false, kPlayer));
    report(deck(3, 7, true, false, QStringLiteral("192.168.1.34")));
    f.advance(4s);
    EXPECT_TRUE(f.played.isEmpty());
    for (auto &d : f.link.decks)
        d.updatedAt = f.now();
    f.advance(2s);
    EXPECT_EQ(f.played, (QStringList {QStringLiteral("7")}));
    EXPECT_TRUE(f.capture.contains(QStringLiteral("→ als gespielt markiert nach 6 s: A – Seven")));
    EXPECT_TRUE(f.link.library->played().contains(7));
    EXPECT_EQ(f.manager->playSeconds().value(QStringLiteral("3:7")), 6.0);

    // A report 10 s old stops the count; a fresh one continues it.
    f.link.decks = {{2, deck(2, 8, true, false, kPlayer)}};
    f.advance(10s);
    EXPECT_EQ(f.manager->playSeconds().value(QStringLiteral("2:8")), 8.0);
    f.advance(4s);
    EXPECT_EQ(f.manager->playSeconds().value(QStringLiteral("2:8")), 8.0);
    f.link.decks[2].updatedAt = f.now();
    f.advance(2s);
    EXPECT_EQ(f.manager->playSeconds().value(QStringLiteral("2:8")), 10.0);

    // With a mixer only decks on air count; a player that is not among the
    // discovered players does not count at all.
    f.serverReports({cdj(2), mixer()});
    f.link.decks = {{2, deck(2, 8, true, false, kPlayer)}, {4, deck(4, 8, true, true, QStringLiteral("192.168.1.99"))}};
    f.advance(2s);
    EXPECT_EQ(f.manager->playSeconds().value(QStringLiteral("2:8")), 10.0);
    EXPECT_FALSE(f.manager->playSeconds().contains(QStringLiteral("4:8")));
    f.nowPlaying.clear();
    report(deck(5, 8, true, false, kPlayer));
    EXPECT_TRUE(f.nowPlaying.isEmpty());

    // Tags: only what was added, in list order.
    f.link.current->onTagListChanged({5, 7});
    f.link.current->onTagListChanged({5, 7, 9});
    f.link.current->onTagListChanged({9});
    EXPECT_EQ(f.tagged, (QStringList {QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9")}));
}

TEST(CDJLibraryManagerTest, PlayedThresholds)
{
    const struct {
        qint64 seconds;
        int ticks;
    } cases[] = {{0, 3}, {1, 3}, {4, 3}, {5, 3}, {60, 30}, {7, 4}};
    for (const auto &c : cases) {
        ManagerFixture f;
        writeCacheFile(f.cacheFolder(), "tracks.json", R"([{"id": 7}])");
        f.make();
        CDJLinkSettings link;
        link.playedAfterSeconds = c.seconds;
        f.activate(link);
        f.serverReports({cdj()});
        CDJDeckState d;
        d.player = 2;
        d.address = kPlayer;
        d.trackId = 7;
        d.isPlaying = true;
        d.fromLibrary = true;
        int ticks = 0;
        while (f.played.isEmpty() && ticks < 40) {
            d.updatedAt = f.now();
            f.link.decks = {{2, d}};
            f.advance(2s);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.seconds;
    }
}

TEST(CDJLibraryManagerTest, SyncResolvesExportsAndPublishes)
{
    ManagerFixture f;
    f.make();
    f.activate();
    f.serverReports({cdj()});
    f.rekordbox.resolveReply = QByteArray(R"({"ok": true, "map": {"2": "702", "17": "x"}, "unresolved": ["3"]})");
    f.rekordbox.exportReply = QByteArray(R"({"ok": true, "tracks": [{"id": 701, "title": "One"}, {"id": 702}], "missing": []})");

    const QList<Track> tracks = {libraryTrack(1, QStringLiteral("701"))};
    QList<MusicRequest> requests = {confirmedRequest(10, 1, 2), confirmedRequest(11, 2, 1), confirmedRequest(12, 3)};
    // A burst within 300 ms gives one run with the last call's requests.
    f.api().scheduleSync({}, tracks);
    f.advance(100ms);
    f.api().scheduleSync(requests.mid(0, 1), tracks);
    f.advance(100ms);
    f.api().scheduleSync(requests, tracks);
    f.advance(299ms);
    EXPECT_TRUE(f.rekordbox.resolveRequests.isEmpty());
    f.advance(1ms);

    // Track 1 carries its id; 2 and 3 are asked for, 17's answer is no number.
    ASSERT_EQ(f.rekordbox.resolveRequests.size(), 1);
    const QJsonArray asked = QJsonDocument::fromJson(f.rekordbox.resolveRequests.first()).array();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0).toObject().value(QStringLiteral("id")).toInteger(), 2);
    EXPECT_TRUE(f.capture.contains(QStringLiteral("rekordbox-Zuordnung: 2 gefunden, 1 nicht gefunden")));
    EXPECT_EQ(f.manager->idMap(), (QHash<qint64, quint32> {{2, 702}}));
    EXPECT_EQ(f.rekordbox.exportRequests.size(), 1);
    EXPECT_TRUE(f.capture.contains(QStringLiteral("3 Wünsche (3 bestätigt, 0 Wunschliste, 0 gespielt), Event-Playlist 0 → "
                                                  "2 rekordbox-IDs, 2 zu exportieren; nicht in rekordbox gefunden: "
                                                  "Artist 3 – Title 3")));
    EXPECT_TRUE(f.capture.contains(QStringLiteral("rekordbox-Cache: 2 Tracks geladen, 0 fehlen")));
    EXPECT_EQ(playlistIds(f, kConfirmedPlaylistId), (QList<quint32> {701, 702}));
    EXPECT_EQ(f.manager->servedTrackCount(), 2);
    EXPECT_EQ(f.manager->cacheCount(), 2);
    EXPECT_FALSE(f.manager->isCaching());

    // Both survive a restart of the application.
    ManagerFixture again;
    QDir().mkpath(again.cacheFolder());
    for (const char *name : {"tracks.json", "idmap.json"})
        QFile::copy(f.cacheFolder() + QLatin1Char('/') + QLatin1String(name),
                    again.cacheFolder() + QLatin1Char('/') + QLatin1String(name));
    again.make();
    EXPECT_EQ(again.manager->cacheCount(), 2);
    EXPECT_EQ(again.manager->idMap(), f.manager->idMap());

    // Everything known: no module call, published at once. Track 3 is never asked again.
    f.capture.clear();
    f.api().scheduleSync(requests, tracks);
    f.advance(300ms);
    EXPECT_EQ(f.rekordbox.resolveRequests.size(), 1);
    EXPECT_EQ(f.rekordbox.exportRequests.size(), 1);
    EXPECT_TRUE(f.capture.contains(QStringLiteral("→ 2 rekordbox-IDs, 0 zu exportieren")));

    // Rebuilding empties both files and asks for everything again.
    f.manager->rebuildCache();
    QFile stored(f.cacheFolder() + QStringLiteral("/tracks.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("[]"));
    EXPECT_EQ(f.manager->cacheCount(), 0);
    f.advance(300ms);
    EXPECT_EQ(f.rekordbox.resolveRequests.size(), 2);
    EXPECT_EQ(f.rekordbox.exportRequests.size(), 2);
}

TEST(CDJLibraryManagerTest, SyncFailuresKeepPublishing)
{
    const QByteArray exportedNothing(R"({"ok": true, "tracks": [], "missing": ["702", "703"]})");
    const struct {
        const char *name;
        BridgeText resolve;
        BridgeText exported;
        QString database;
        QString lastError;  // its beginning, in German
        QString english;    // and in English
    } cases[] = {
        {"resolve answer without map", QByteArray(R"({"ok": false, "error": "kaputt"})"), exportedNothing,
         QStringLiteral("/db"), QStringLiteral("rekordbox-Zuordnung: "), QStringLiteral("rekordbox matching: ")},
        // The module's code in the DJ's words.
        {"resolve refused", QByteArray(R"({"ok": false, "map": {}, "unresolved": [], "error": "locked", "detail": ""})"),
         exportedNothing, QStringLiteral("/db"), QStringLiteral("Ein anderes Programm greift gerade auf die rekordbox-Datenbank zu."),
         QStringLiteral("Another program is using the rekordbox database right now.")},
        {"export refused without text", QByteArray(R"({"ok": true, "map": {"2": "702"}, "unresolved": []})"),
         QByteArray(R"({"ok": false, "tracks": [], "missing": []})"), QStringLiteral("/db"),
         QStringLiteral("rekordbox-Export fehlgeschlagen"), QStringLiteral("rekordbox export failed")},
        {"export answer not a record", QByteArray(R"({"ok": true, "map": {}, "unresolved": []})"),
         QByteArray(R"({"ok": true, "tracks": [{"title": "no id"}], "missing": []})"), QStringLiteral("/db"),
         QStringLiteral("rekordbox-Export: "), QStringLiteral("rekordbox export: ")},
        {"module failed", djsoftware::RekordboxServiceError::pythonRuntimeMissing(), exportedNothing,
         QStringLiteral("/db"),
         QStringLiteral("rekordbox-Zuordnung: Python-Runtime nicht gefunden. Rekordbox-Integration nicht verfügbar."),
         QStringLiteral("rekordbox matching: Python runtime not found. The rekordbox integration is not available.")},
        {"no database", QByteArray("{}"), QByteArray("{}"), QString(),
         QStringLiteral("rekordbox-Datenbank nicht konfiguriert (Einstellungen → DJ-Software)"),
         QStringLiteral("rekordbox database not set up (Settings → DJ software)")},
    };
    jukora::test::TestPreferences preferences;
    for (const char *language : {"de", "en"}) {
        for (const auto &c : cases) {
            const QString lastError = *language == 'd' ? c.lastError : c.english;
            ManagerFixture f;
            AppSettings chosen;
            chosen.language = QString::fromLatin1(language);
            chosen.save();
            writeCacheFile(f.cacheFolder(), "tracks.json", R"([{"id": 701}])");
            f.make();
            f.activate();
            f.rekordbox.resolveReply = c.resolve;
            f.rekordbox.exportReply = c.exported;
            f.rekordbox.database = c.database;
            // Track 2 needs resolving, track 3 exporting.
            f.api().scheduleSync({confirmedRequest(10, 1), confirmedRequest(11, 2), confirmedRequest(12, 3)},
                                 {libraryTrack(1, QStringLiteral("701")), libraryTrack(2, {}),
                                  libraryTrack(3, QStringLiteral("703"))});
            f.advance(300ms);
            ASSERT_TRUE(f.manager->lastError().has_value()) << c.name;
            EXPECT_TRUE(f.manager->lastError()->startsWith(lastError)) << c.name << " " << f.manager->lastError()->toStdString();
            EXPECT_TRUE(f.capture.contains(QStringLiteral("[CDJLink ERR] ") + lastError)) << c.name;
            EXPECT_FALSE(f.manager->isCaching()) << c.name;
            EXPECT_EQ(playlistIds(f, kConfirmedPlaylistId), (QList<quint32> {701})) << c.name;
            EXPECT_EQ(f.manager->cacheCount(), 1) << c.name;
        }
    }
}

TEST(CDJLibraryManagerTest, SlowModuleRepliesAndChangesInBetween)
{
    ManagerFixture f;
    writeCacheFile(f.cacheFolder(), "tracks.json", R"([{"id": 701}])");
    f.make();
    f.activate();
    f.serverReports({cdj()});
    f.rekordbox.replyDelay = 2s;
    f.rekordbox.resolveReply = QByteArray(R"({"ok": true, "map": {"2": "702"}, "unresolved": []})");
    f.rekordbox.exportReply = QByteArray(R"({"ok": true, "tracks": [{"id": 702}], "missing": []})");
    const QList<Track> tracks = {libraryTrack(1, QStringLiteral("701"))};

    f.api().scheduleSync({confirmedRequest(10, 2)}, tracks);
    f.advance(300ms);
    EXPECT_TRUE(f.manager->isCaching());
    // While the module works: new requests, and the event goes offline.
    f.api().scheduleSync({confirmedRequest(10, 2), confirmedRequest(11, 1)}, tracks);
    f.api().setEventOnline(false);
    EXPECT_EQ(f.manager->mode(), Mode::standby);
    f.advance(300ms);  // the second run asks again: the first has no answer yet
    f.advance(2s);     // both resolutions answer
    f.advance(2s);     // and both exports
    EXPECT_FALSE(f.manager->isCaching());
    EXPECT_EQ(f.manager->cacheCount(), 2);
    EXPECT_EQ(f.manager->servedTrackCount(), 0);  // offline: nothing offered

    // Back online and active: the latest requests with both tracks.
    f.api().setEventOnline(true);  // the player the listener saw last starts it at once
    ASSERT_EQ(f.manager->mode(), Mode::active);
    EXPECT_EQ(playlistIds(f, kConfirmedPlaylistId), (QList<quint32> {702, 701}));

    // A manager that is gone before the answer: the run ends quietly.
    f.api().scheduleSync({confirmedRequest(12, 3)}, {});
    f.advance(300ms);
    ASSERT_EQ(f.rekordbox.resolveRequests.size(), 3);
    f.manager.reset();
    f.advance(5s);
}

TEST(CDJLibraryManagerTest, EventPlaylistAndMessages)
{
    ManagerFixture f;
    writeCacheFile(f.cacheFolder(), "tracks.json", R"([{"id": 801}, {"id": 802}])");
    f.make();
    CDJLinkSettings link;
    link.showEventPlaylist = true;
    link.showMessagesList = true;
    f.activate(link);
    f.serverReports({cdj()});
    f.eventPlaylist = live::CDJEventPlaylist {QStringLiteral("Gala"), {libraryTrack(1, QStringLiteral("801"))}};

    f.api().scheduleSync({}, {});
    f.advance(300ms);
    EXPECT_EQ(f.playlistLoads, 1);
    EXPECT_EQ(playlistIds(f, kEventPlaylistId), (QList<quint32> {801}));
    f.api().scheduleSync({}, {});
    f.advance(30s);
    EXPECT_EQ(f.playlistLoads, 1);  // loaded less than a minute ago
    f.advance(30s);
    f.api().scheduleSync({}, {});
    f.advance(300ms);
    EXPECT_EQ(f.playlistLoads, 2);

    f.api().updateMessages({{5, QStringLiteral("Hallo"), QStringLiteral("Anna"), QStringLiteral("21:05")}});
    EXPECT_EQ(playlistIds(f, kMessagesPlaylistId), (QList<quint32> {0xF0000005u}));
    EXPECT_EQ(f.manager->servedTrackCount(), 2);
}
