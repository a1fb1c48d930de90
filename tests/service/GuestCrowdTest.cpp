// A venue's crowd on the guest routes: the library search, song keys kept
// with tracks and requests (and filled in for a store of an older version),
// cooldowns as the event form shows them, and device credentials.

#include "ServiceHarness.h"
#include "Waits.h"

#include "service/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace {

QJsonObject crowdTrack(const QString &title, const QString &artist, const QString &id)
{
    return {{"title", title}, {"artist", artist}, {"source", "rekordbox"}, {"sourceId", id}};
}

struct CrowdFixture : ::testing::Test
{
    ServiceHarness h;
    ServiceHarness::Session dj = h.signIn("dj@example.com");
    QString event = h.createEvent(dj.accessToken, "e1");

    void prefs(const QJsonObject &body) { ASSERT_EQ(h.send("PATCH", "/api/events/e1/preferences", body, dj.accessToken).status, 200); }
    void import(const QJsonArray &tracks, const QString &library)
    {
        ASSERT_EQ(h.send("POST", "/api/events/e1/tracks", {{"tracks", tracks}, {"libraryName", library}}, dj.accessToken).status, 200);
    }
    // A search that ran out of its time (a busy machine) answers "partial":
    // asked again until one answer is whole, as its ranking is the point here.
    QStringList search(const QString &query)
    {
        const QString path = "/api/guest/events/e1/tracks?q=" + QString::fromLatin1(QUrl::toPercentEncoding(query));
        QElapsedTimer asking;
        asking.start();
        QJsonObject answer = h.get(path).json;
        while (answer.value("partial").toBool() && asking.elapsed() < jukora::test::kGiveUpMs)
            answer = h.get(path).json;
        EXPECT_FALSE(answer.value("partial").toBool()) << "every answer was cut short: " << query.toStdString();
        QStringList found;
        for (const QJsonValue v : answer.value("tracks").toArray())
            found.append(v.toObject().value("title").toString() + QStringLiteral(" – ") + v.toObject().value("artist").toString());
        return found;
    }
    ServiceHarness::Reply guest(const QString &path, const QString &device, QJsonObject body = {})
    {
        body.insert("deviceId", device);
        body.insert("sessionId", "session-" + device);
        return h.send("POST", "/api/guest/events/e1/" + path, body);
    }
    ServiceHarness::Reply message(const QString &device) { return guest("messages", device, {{"content", "Hi"}, {"guestName", "Ann"}}); }
};

namespace {

std::atomic<int> naps {0};

void sleepAWhile(int)
{
    const timespec nap {0, 25'000'000};
    ::nanosleep(&nap, nullptr);
    ++naps;
}

} // namespace

// A busy laptop takes the CPU from the service's thread in the middle of a
// search, for longer than the search's whole budget: the search still reads
// what its budget of the thread's own time allows, and finds the track. (In
// wall time it answered an empty list, "partial".) Here a signal puts this
// thread, where the service runs, to sleep for 25 ms after each millisecond;
// the text matches only in the last step, after the two prefix steps.
TEST_F(CrowdFixture, ASearchTheThreadWasTakenFromMidwayStillFindsItsTrack)
{
    import({crowdTrack("Alpha Bravo Charlie", "Delta", "1")}, "rekordbox");
    struct sigaction nap { };
    nap.sa_handler = sleepAWhile;
    nap.sa_flags = SA_RESTART;
    struct sigaction before { };
    ASSERT_EQ(::sigaction(SIGUSR2, &nap, &before), 0);
    const pthread_t lane = ::pthread_self();
    std::atomic<bool> done {false};
    std::thread nudger([&] {
        // One nap at a time, each after a millisecond of the thread's own.
        while (!done) {
            const int napped = naps;
            ::pthread_kill(lane, SIGUSR2);
            while (naps == napped && !done)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    constexpr int kSearches = 40; // within an address's 60 per 10 s
    int found = 0;
    int partial = 0;
    for (int i = 0; i < kSearches; ++i) {
        const QJsonObject answer = h.get("/api/guest/events/e1/tracks?q=bravo").json;
        found += answer.value("tracks").toArray().size() == 1 ? 1 : 0;
        partial += answer.value("partial").toBool() ? 1 : 0;
    }
    done = true;
    nudger.join();
    ::sigaction(SIGUSR2, &before, nullptr);
    EXPECT_EQ(found, kSearches);
    EXPECT_EQ(partial, 0);
}

// Two libraries of the same list (imported to the library, then as playlists)
// serve the event: guests still see each song once.
TEST_F(CrowdFixture, TheSearchListsEachSongOnceTitlesFirst)
{
    const QJsonArray list {crowdTrack("Halo", "Beyoncé", "1"), crowdTrack("Halo", "Starset", "2"), crowdTrack("Hallelujah", "Jeff Buckley", "3"),
                           crowdTrack("Shallow", "Lady Gaga", "4"), crowdTrack("Run", "Halo Effect", "5"), crowdTrack("Secret", "Nobody", "6")};
    import(list, "rekordbox");
    import(list, "Summer Party");
    // A third library the event does not use.
    ASSERT_EQ(h.createEvent(dj.accessToken, "e2"), QStringLiteral("e2"));
    ASSERT_EQ(h.send("POST", "/api/events/e2/tracks", {{"tracks", QJsonArray{crowdTrack("Halo", "Other DJ Set", "9")}}, {"libraryName", "Elsewhere"}},
                     dj.accessToken).status, 200);

    const struct {
        const char *name;
        QString query;
        QStringList expected;
    } cases[] = {
        {"titles that begin with it, then artists, then the rest", "hal",
         {"Hallelujah – Jeff Buckley", "Halo – Beyoncé", "Halo – Starset", "Run – Halo Effect", "Shallow – Lady Gaga"}},
        {"title into artist, accents not typed", "halo beyon", {"Halo – Beyoncé"}},
        {"artist before title", "BEYONCE halo", {"Halo – Beyoncé"}},
        {"inside a word", "allo", {"Shallow – Lady Gaga"}},
        {"one letter: beginnings only", "s", {"Secret – Nobody", "Shallow – Lady Gaga", "Halo – Starset"}},
        {"two letters", "ha", {"Hallelujah – Jeff Buckley", "Halo – Beyoncé", "Halo – Starset", "Run – Halo Effect"}},
        {"nothing but punctuation", "?!", {}},
        {"never across the two word orders", "beyonce beyonce", {}},
        {"no match", "zzz", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(search(c.query), c.expected) << c.name;

    // Hidden tracks leave the search; so do the tracks of a deleted library.
    for (const QJsonValue v : h.get("/api/events/e1/tracks").json.value("tracks").toArray()) {
        if (v.toObject().value("artist").toString() == QStringLiteral("Starset"))
            h.send("PATCH", QStringLiteral("/api/events/e1/tracks/%1").arg(v.toObject().value("id").toInteger()), {{"hidden", true}},
                   dj.accessToken);
    }
    EXPECT_EQ(search("starset"), QStringList());
    for (const QJsonValue v : h.get("/api/libraries", dj.accessToken).json.value("libraries").toArray()) {
        if (v.toObject().value("name").toString() == QStringLiteral("rekordbox"))
            h.request("DELETE", QStringLiteral("/api/libraries/%1").arg(v.toObject().value("id").toInteger()), {}, dj.accessToken);
    }
    EXPECT_EQ(search("hal"), (QStringList {"Hallelujah – Jeff Buckley", "Halo – Beyoncé", "Run – Halo Effect", "Shallow – Lady Gaga"}));
    const QString libraryTracks = h.get("/api/events/e1/tracks").raw;
    EXPECT_EQ(libraryTracks.count(QStringLiteral("Hallelujah")), 1);
}

TEST_F(CrowdFixture, TheSearchShowsAtMost25SongsAndARenamedTrackUnderItsNewName)
{
    QJsonArray many;
    for (int i = 0; i < 60; ++i)
        many.append(crowdTrack(QStringLiteral("Love Song %1").arg(i, 2, 10, QLatin1Char('0')), "Band", QString::number(i)));
    import(many, "Big");
    const QStringList found = search("love");
    ASSERT_EQ(found.size(), 25);
    EXPECT_EQ(found.first(), QStringLiteral("Love Song 00 – Band"));
    EXPECT_EQ(search("song 59"), QStringList {QStringLiteral("Love Song 59 – Band")});

    // A re-import that renames a track (same source id) moves it in the search.
    import({crowdTrack("Glove Box", "Band", "59")}, "Big");
    EXPECT_EQ(search("song 59"), QStringList());
    EXPECT_EQ(search("glove"), QStringList {QStringLiteral("Glove Box – Band")});
}

TEST_F(CrowdFixture, SearchesPerAddressAreLimited)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.guestSearchesPerWindow = 3;
    ServiceHarness limited(config);
    const auto session = limited.signIn("dj@example.com");
    limited.createEvent(session.accessToken, "e1");
    limited.send("POST", "/api/events/e1/tracks", {{"tracks", QJsonArray{crowdTrack("Halo", "Beyoncé", "1")}}}, session.accessToken);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(limited.get("/api/guest/events/e1/tracks?q=halo").status, 200);
    const auto refused = limited.get("/api/guest/events/e1/tracks?q=halo");
    EXPECT_EQ(refused.status, 429);
    EXPECT_GT(refused.header("Retry-After").toInt(), 0);
    // An empty search costs nothing and is not counted.
    EXPECT_EQ(limited.get("/api/guest/events/e1/tracks?q=").status, 200);
}

// A typed request is linked to its library track, and merged with an open
// request, by the same song key: case, accents and punctuation aside.
TEST_F(CrowdFixture, TypedRequestsMatchTheLibraryAsTheVoteMergeDoes)
{
    import({crowdTrack("Halo", "Beyoncé", "1"), crowdTrack("Déjà Vu", "Olivia Rodrigo", "2")}, "Main");
    const auto typed = guest("requests", "device-aaaa", {{"title", "HALO"}, {"artist", "beyonce"}});
    ASSERT_EQ(typed.status, 201);
    const auto requests = h.get("/api/events/e1/requests").json.value("requests").toArray();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_GT(requests.at(0).toObject().value("track_id").toInteger(), 0);

    const auto again = guest("requests", "device-bbbb", {{"title", "deja vu!"}, {"artist", "OLIVIA RODRIGO"}});
    ASSERT_EQ(again.status, 201);
    const auto merged = guest("requests", "device-cccc", {{"title", "Déjà vu"}, {"artist", "Olivia Rodrigo"}});
    EXPECT_TRUE(merged.json.value("voted").toBool());
    EXPECT_EQ(merged.json.value("request").toObject().value("id"), again.json.value("request").toObject().value("id"));
}

// A store of the previous version gets its song keys filled in at start.
TEST(SongKeyMigration, AStoreOfTheLastVersionIsSearchableAfterTheUpdate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-store"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
        const QList<Schema::Step> steps = Schema::migrations();
        for (int version = 1; version <= 3; ++version) {
            for (const QString &statement : steps.at(version - 1).statements)
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(version)));
        }
        for (const QString &statement : {
                 QStringLiteral("INSERT INTO djs (id, uuid, email, created_at) VALUES (1, 'u1', 'dj@example.com', '2026-01-01')"),
                 QStringLiteral("INSERT INTO events (id, dj_id, dj_name, event_name, dj_pin, created_at) "
                                "VALUES ('old', 1, 'DJ', 'Old', '1234', '2026-01-01')"),
                 QStringLiteral("INSERT INTO libraries (id, dj_id, name, created_at) VALUES (1, 1, 'Main', '2026-01-01')"),
                 QStringLiteral("INSERT INTO event_libraries VALUES ('old', 1)"),
                 QStringLiteral("INSERT INTO tracks (id, library_id, title, artist) VALUES (7, 1, 'Halo', 'Beyoncé')"),
                 QStringLiteral("INSERT INTO requests (event_id, title, artist, created_at, device_id, created_ms) "
                                "VALUES ('old', 'Mr. Brightside', 'The Killers', '2026-01-01', 'device-old1', 1)"),
             })
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-store"));

    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = path;
    ServiceHarness h(config);
    const auto found = h.get("/api/guest/events/old/tracks?q=beyonce").json.value("tracks").toArray();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0).toObject().value("id").toInteger(), 7);
    const auto vote = h.send("POST", "/api/guest/events/old/requests",
                             {{"title", "MR BRIGHTSIDE"}, {"artist", "the killers"}, {"deviceId", "device-new1"},
                              {"sessionId", "session-new1"}});
    EXPECT_TRUE(vote.json.value("voted").toBool()) << vote.raw.toStdString();
}

// The steps of SQLite's virtual machine for every statement of the process,
// counted on each connection opened while a StepCount lives.
class StepCount {
public:
    StepCount() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceConnection)); }
    ~StepCount() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceConnection)); }
    static qint64 now() { return s_steps.load(); }

private:
    static int traceConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &finished, nullptr);
        return SQLITE_OK;
    }
    static int finished(unsigned, void *, void *statement, void *)
    {
        s_steps += sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }
    static inline std::atomic<qint64> s_steps {0};
};

// A guest's page reads the 200 most voted open requests and its own
// conversation's latest 100 messages. Each read costs the rows it shows, not
// a pass over every open request or message of the event: with ten times as
// many (a big evening, or a flood with the caps off) a read takes about the
// same work, and shows the same rows in the same order.
TEST(GuestPage, AReadCostsTheRowsItShowsNotEveryRowOfTheEvent)
{
    StepCount steps;
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    Database &db = h.service().database();
    auto fill = [&db](const QString &sql, int from, int to, const std::function<QVariantList(int)> &binds) {
        Database::Transaction tx(db);
        for (int i = from; i < to; ++i)
            db.insert(sql, binds(i));
        tx.commit();
    };
    // Open requests of other guests: one in forty has 1 to 50 votes, the rest none, as most of an evening.
    auto requests = [&](int from, int to) {
        fill(QStringLiteral("INSERT INTO requests (event_id, title, artist, status, created_at, device_id, created_ms, "
                            "vote_count) VALUES ('e1', ?, 'Artist', 'pending', '2026-01-01', ?, 1, ?)"),
             from, to, [](int i) {
                 return QVariantList {QStringLiteral("Song %1").arg(i), QStringLiteral("device-%1").arg(i),
                                      i % 40 == 0 ? 1 + (i * 7919) % 50 : 0};
             });
    };
    // Messages: the reading guest's conversation ("session-mine") is one
    // among many: its 100 are one in four of the first 400, and the 3,600
    // after them are other guests'. A read that does not narrow by
    // conversation passes all of those on its way to the guest's latest.
    auto messages = [&](int from, int to) {
        fill(QStringLiteral("INSERT INTO messages (event_id, content, created_at, session_id, device_id, created_ms) "
                            "VALUES ('e1', ?, '2026-01-01', ?, 'device-x', 1)"),
             from, to, [](int i) {
                 const QString session
                     = i < 400 && i % 4 == 0 ? QStringLiteral("session-mine") : QStringLiteral("session-%1").arg(i);
                 return QVariantList {QStringLiteral("Message %1").arg(i), session};
             });
    };
    // A read after a guest's write (the page is kept until the next one):
    // its steps, and the rows it shows as (first key, second key).
    using Shown = QList<std::pair<qint64, qint64>>;
    auto readPage = [&](const QString &device) {
        EXPECT_EQ(h.guestRequest("e1", device, "Song of " + device).status, 201);
        const qint64 before = StepCount::now();
        const auto page = h.get("/api/guest/events/e1?deviceId=" + device + "&sessionId=session-" + device);
        const qint64 cost = StepCount::now() - before;
        EXPECT_EQ(page.status, 200);
        Shown shown; // (votes, id)
        for (const QJsonValue v : page.json.value("requests").toArray())
            shown.append({v.toObject().value("vote_count").toInteger(), v.toObject().value("id").toInteger()});
        return std::pair {cost, shown};
    };
    auto readConversation = [&](const QString &) {
        const qint64 before = StepCount::now();
        const auto reply = h.get("/api/guest/events/e1/conversation?sessionId=session-mine");
        const qint64 cost = StepCount::now() - before;
        EXPECT_EQ(reply.status, 200);
        Shown shown; // (id, 0)
        for (const QJsonValue v : reply.json.value("messages").toArray())
            shown.append({v.toObject().value("id").toInteger(), 0});
        return std::pair {cost, shown};
    };
    const struct {
        const char *what;
        std::function<void(int, int)> add;
        std::function<std::pair<qint64, Shown>(const QString &)> read;
        qsizetype showsFew; // with 400 rows in the event
        qsizetype shows;    // with 4,000
        // The order shown: each row after the one before it.
        std::function<bool(const std::pair<qint64, qint64> &, const std::pair<qint64, qint64> &)> after;
    } cases[] {
        {"open requests", requests, readPage, 200, 200,
         [](const auto &a, const auto &b) { return a.first > b.first || (a.first == b.first && a.second < b.second); }},
        {"the conversation", messages, readConversation, 100, 100,
         [](const auto &a, const auto &b) { return a.first < b.first; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.add(0, 400);
        const auto [few, fewShown] = c.read("device-read1");
        c.add(400, 4000);
        const auto [many, manyShown] = c.read("device-read2");
        ASSERT_EQ(fewShown.size(), c.showsFew);
        ASSERT_EQ(manyShown.size(), c.shows);
        for (const Shown &shown : {fewShown, manyShown}) {
            for (qsizetype i = 1; i < shown.size(); ++i)
                EXPECT_TRUE(c.after(shown[i - 1], shown[i])) << "out of order at " << i;
        }
        EXPECT_GT(few, 0);
        EXPECT_LT(many, few * 2) << "a read took " << few << " steps with 400 rows in the event, " << many
                                 << " with 4,000";
    }
}

// The pages SQLite reads from the store's files (its caches' misses) on
// every connection opened while a PageReads lives. Each read is taken cold,
// as it is whenever another connection wrote since (a guest's message on the
// venue's lane empties the DJ's lane's cache).
class PageReads {
public:
    PageReads() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&keep)); }
    ~PageReads() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&keep)); }
    // Empties every connection's cache.
    static void forget()
    {
        std::lock_guard lock(s_mutex);
        for (sqlite3 *db : s_connections)
            sqlite3_db_release_memory(db);
    }
    static qint64 now()
    {
        std::lock_guard lock(s_mutex);
        qint64 total = 0;
        for (sqlite3 *db : s_connections) {
            int current = 0, highest = 0;
            sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
            total += current;
        }
        return total;
    }

private:
    static int keep(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        std::lock_guard lock(s_mutex);
        s_connections.insert(db);
        sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, &closed, nullptr);
        return SQLITE_OK;
    }
    static int closed(unsigned, void *, void *db, void *)
    {
        std::lock_guard lock(s_mutex);
        s_connections.erase(static_cast<sqlite3 *>(db));
        return 0;
    }
    static inline std::mutex s_mutex;
    static inline std::set<sqlite3 *> s_connections;
};

// The DJ's counters (the app reads them after every request list it is
// pushed) count the guests' messages without reading their text: a flood of
// long messages makes the count read a few more pages of an index, not
// every message again each time.
TEST(DjCounters, CountingTheMessagesDoesNotReadTheirText)
{
    PageReads pages;
    QTemporaryDir dir;
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    Database &db = h.service().database();
    const QString text(500, QLatin1Char('m')); // the longest a guest's message may be
    auto messages = [&](int from, int to) {
        Database::Transaction tx(db);
        for (int i = from; i < to; ++i)
            db.insert(QStringLiteral("INSERT INTO messages (event_id, content, created_at, session_id, device_id, "
                                     "created_ms) VALUES ('e1', ?, '2026-01-01', ?, ?, ?)"),
                      {text, QStringLiteral("session-%1").arg(i % 50), QStringLiteral("device-%1").arg(i % 50), i});
        // And the DJ's replies, which are not counted.
        db.insert(QStringLiteral("INSERT INTO messages (event_id, content, created_at, is_dj_reply, created_ms) "
                                 "VALUES ('e1', 'Thanks!', '2026-01-01', 1, 1)"));
        tx.commit();
    };
    auto read = [&] {
        PageReads::forget();
        const qint64 before = PageReads::now();
        const auto stats = h.get("/api/events/e1/stats");
        EXPECT_EQ(stats.status, 200);
        return std::pair {PageReads::now() - before, stats.json.value("message_count").toInteger()};
    };

    messages(0, 400);
    const auto [few, fewCounted] = read();
    messages(400, 4000);
    const auto [many, manyCounted] = read();
    EXPECT_EQ(fewCounted, 400);
    EXPECT_EQ(manyCounted, 4000);
    // The 3,600 more messages' text fills about 440 pages of 4 KiB.
    const qint64 textPages = 3600 * 500 / db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    EXPECT_GT(few, 0);
    EXPECT_LT((many - few) * 10, textPages) << few << " pages read with 400 messages, " << many << " with 4,000";
}

// Each cooldown the event form shows is the one that holds: the guest
// message cooldown always, the message cooldown only as flow control's slow
// stage while the event is busy.
TEST_F(CrowdFixture, MessageCooldownsHoldAsTheFormDescribesThem)
{
    // A new event: message cooldown 30 s, guest message cooldown off, flow control off.
    EXPECT_EQ(message("device-aaaa").status, 201);
    EXPECT_EQ(message("device-aaaa").status, 201);

    prefs({{"guestMessageCooldownMinutes", 2}});
    const auto waiting = message("device-aaaa");
    EXPECT_EQ(waiting.status, 429);
    EXPECT_GT(waiting.header("Retry-After").toInt(), 60);
    EXPECT_EQ(message("device-bbbb").status, 201);

    // Flow control on, 10 actions to vote-only: the slow stage starts at 8.
    prefs({{"guestMessageCooldownMinutes", 0}, {"activityVoteOnlyEnabled", true}, {"activityVoteOnlyThreshold", 10},
           {"activityVoteOnlyWindowMinutes", 5}, {"messageCooldownSeconds", 45}});
    EXPECT_EQ(message("device-cccc").status, 201); // the event's 4th action
    EXPECT_EQ(message("device-cccc").status, 201);
    for (const char *device : {"device-dddd", "device-eeee"})
        ASSERT_EQ(h.guestRequest("e1", device, device).status, 201);
    EXPECT_EQ(message("device-cccc").status, 201); // the 7th: not busy yet
    const auto slow = message("device-cccc");      // 8 actions: the slow stage
    EXPECT_EQ(slow.status, 429);
    EXPECT_LE(slow.header("Retry-After").toInt(), 45);
    EXPECT_EQ(message("device-ffff").status, 201);
    // 10 actions: vote-only.
    EXPECT_EQ(h.guestRequest("e1", "device-gggg", "Too late").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-hhhh", "Late").status, 403);
}

QByteArray cookieOf(const ServiceHarness::Reply &page)
{
    const QByteArray header = page.header("Set-Cookie");
    return header.left(header.indexOf(';'));
}

// From one address, ids the page makes up do not bring more entries or
// votes: they key on the credential the service handed to the page.
TEST_F(CrowdFixture, EntriesAndVotesKeyOnTheServicesDeviceCredential)
{
    const auto page = h.get("/e1");
    ASSERT_EQ(page.status, 200);
    const QByteArray setCookie = page.header("Set-Cookie");
    EXPECT_TRUE(setCookie.startsWith("jk_device=")) << setCookie.toStdString();
    EXPECT_TRUE(setCookie.contains("; HttpOnly")) << setCookie.toStdString();
    EXPECT_TRUE(setCookie.contains("; SameSite=Lax")) << setCookie.toStdString();
    EXPECT_TRUE(setCookie.contains("; Path=/")) << setCookie.toStdString();
    h.setCookie(cookieOf(page));
    // A page with its credential gets no second one.
    EXPECT_TRUE(h.get("/e1").header("Set-Cookie").isEmpty());

    const qint64 request = h.guestRequest("e1", "device-owner", "Song")
                               .json.value("request").toObject().value("id").toInteger();
    h.setCookie({});
    h.setCookie(cookieOf(h.get("/e1")));
    const auto contest = h.send("POST", "/api/dj/contests",
                                {{"type", "tombola"}, {"title", "Win"}, {"prize", "Shirt"}, {"description", ""}, {"emoji", "x"},
                                 {"eventId", "e1"}, {"notifyAllOnWin", false}},
                                dj.accessToken);
    const QString contestId = contest.json.value("contest").toObject().value("id").toString();
    ASSERT_EQ(h.send("PATCH", QStringLiteral("/api/dj/contests/%1/activate").arg(contestId), {}, dj.accessToken).status, 200);

    int entries = 0;
    int votes = 0;
    for (int i = 0; i < 5; ++i) {
        const QString fresh = QStringLiteral("fresh-device-%1").arg(i);
        entries += guest("contests/" + contestId + "/enter", fresh, {{"guestName", "G"}}).status == 201;
        votes += guest(QStringLiteral("requests/%1/vote").arg(request), fresh).status == 200;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(votes, 1);
    prefs({{"maxRequestsPerGuest", 2}});
    int requests = 0;
    for (int i = 0; i < 4; ++i)
        requests += h.guestRequest("e1", QStringLiteral("fresh-device-%1").arg(i), QStringLiteral("New %1").arg(i)).status == 201;
    EXPECT_EQ(requests, 2);
    // The page still reads its own votes and counts.
    const auto overview = h.get("/api/guest/events/e1?deviceId=someone-else&sessionId=session-x").json;
    EXPECT_EQ(overview.value("mine").toObject().value("votes").toInt(), 1);

    // A credential changed by the client is no credential.
    h.setCookie({});
    QByteArray forged = cookieOf(h.get("/e1"));
    forged.chop(2);
    h.setCookie(forged + "AA");
    EXPECT_EQ(guest(QStringLiteral("requests/%1/vote").arg(request), "page-own-id").status, 200);
}

// An address brings a bounded number of new devices per hour, however it
// tries: credentials for page loads, or ids without one.
TEST(GuestDevices, AnAddressBringsALimitedNumberOfNewDevices)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.newGuestDevicesPerAddress = 3;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    EXPECT_FALSE(h.get("/e1").header("Set-Cookie").isEmpty());
    EXPECT_FALSE(h.get("/e1").header("Set-Cookie").isEmpty());
    const auto third = h.get("/e1");
    EXPECT_EQ(third.status, 200);
    EXPECT_FALSE(third.header("Set-Cookie").isEmpty());
    const auto fourth = h.get("/e1");
    EXPECT_EQ(fourth.status, 200); // the page works, without a new credential
    EXPECT_TRUE(fourth.header("Set-Cookie").isEmpty());

    // Without a credential: a device the event knows goes on, a new one waits.
    const auto refused = h.guestRequest("e1", "device-new1", "Song");
    EXPECT_EQ(refused.status, 429);
    EXPECT_GT(refused.header("Retry-After").toInt(), 0);
    // One with a credential goes on.
    h.setCookie(cookieOf(third));
    EXPECT_EQ(h.guestRequest("e1", "device-new1", "Song").status, 201);
}

TEST(GuestDevices, CredentialsOutliveARestartAndTheKeyStaysPrivate)
{
    QTemporaryDir dir;
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    config.newGuestDevicesPerAddress = 2;
    QByteArray cookie;
    {
        ServiceHarness h(config);
        const auto dj = h.signIn("dj@example.com");
        h.createEvent(dj.accessToken, "e1");
        cookie = cookieOf(h.get("/e1"));
    }
    const QFile key(dir.filePath(QStringLiteral("device-key")));
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    ServiceHarness h(config);
    h.setCookie(cookie);
    EXPECT_TRUE(h.get("/e1").header("Set-Cookie").isEmpty());
}

} // namespace
