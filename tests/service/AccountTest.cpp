/*
 * Drives the account side of the service through its HTTP API. Each test starts its own
 * ServiceHarness, signs in one or more addresses, and checks replies by status and JSON, passing
 * the access token that signing in gave. Resets, restores and imports need a one-time code: a call
 * that sends it has to come first, then codeFor reads it back. Where HTTP alone cannot set the
 * scene, a test works on the service's database directly, to make a write fail or to take the
 * schema back. The tests of a restart run two harnesses one after the other on the same database
 * file.
 */
#include "ServiceHarness.h"
#include "service/Schema.h"

#include <functional>

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Moderation settings, notices, backups, account import and reset, and
// what survives a restart.

namespace {

// Asks the service's dev endpoint for the code sent to `email`. It must follow the request that
// sends the code: a reply without one gives an empty string, which callers would then pass on as a
// code.
QString codeFor(ServiceHarness &h, const QString &email)
{
    return h.get("/api/dev/otp?email=" + email).json.value("code").toString();
}

} // namespace

TEST(Account, ModerationSettingsStartAtTheDefaultsAndKeepWhatIsSaved)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    const auto defaults = h.get("/api/moderation/settings", dj.accessToken).json;
    // Compares the whole object, so a setting added to the reply, dropped from it or given another
    // type fails here too.
    EXPECT_EQ(defaults, (QJsonObject{{"autoBanEnabled", true}, {"requestsPerWindow", 20}, {"messagesPerWindow", 15},
                                     {"windowMinutes", 10}, {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray{}}}));
    // Starts from the defaults so that the PATCH carries all six settings; the last step shows
    // that a body short of one is refused.
    QJsonObject changed = defaults;
    changed.insert("autoBanEnabled", false);
    changed.insert("nameBlocklist", QJsonArray{"foo"});
    EXPECT_EQ(h.send("PATCH", "/api/moderation/settings", changed, dj.accessToken).status, 200);
    EXPECT_EQ(h.get("/api/moderation/settings", dj.accessToken).json, changed);
    // PATCH takes no partial body here: leaving out nameBlocklist answers 400 and does not fall
    // back on the list saved just before.
    QJsonObject missing = changed;
    missing.remove("nameBlocklist");
    EXPECT_EQ(h.send("PATCH", "/api/moderation/settings", missing, dj.accessToken).status, 400);
}

TEST(Account, BansAndGuestDevicesOfAnEvent)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    // A second account, to show that one DJ neither sees nor changes what belongs to another.
    const auto other = h.signIn("other@example.com");
    h.createEvent(dj.accessToken, "e1");
    // One device under two names: it must come back as a single device with a count of 2 and both
    // names, not as two guests.
    h.guestRequest("e1", "device-aaaa", "Song", "Ann");
    h.guestRequest("e1", "device-aaaa", "Song 2", "Annie");

    const auto ban = h.send("POST", "/api/moderation/bans",
                            {{"deviceId", "device-aaaa"}, {"reason", "r"}, {"banType", "temp"}, {"durationMinutes", 60}},
                            dj.accessToken);
    // Stops here on failure, because the id in this reply goes into the DELETE below.
    ASSERT_EQ(ban.status, 201);
    const QJsonObject listed = h.get("/api/moderation/bans", dj.accessToken).json.value("bans").toArray().at(0).toObject();
    EXPECT_EQ(listed.value("device_id").toString(), "device-aaaa");
    // The ban was posted without an event, so the key is absent altogether, not merely null.
    EXPECT_FALSE(listed.contains("event_id"));
    EXPECT_GT(listed.value("expires_at").toInteger(), listed.value("created_at").toInteger());
    EXPECT_TRUE(h.get("/api/moderation/bans", other.accessToken).json.value("bans").toArray().isEmpty());
    // Another DJ's ban answers 404, as if it did not exist, while another DJ's event answers 403
    // further down. The isBanned check that follows also shows that this refused DELETE left the
    // ban in place.
    EXPECT_EQ(h.request("DELETE", QStringLiteral("/api/moderation/bans/%1").arg(ban.json.value("id").toInteger()), {},
                        other.accessToken).status, 404);

    // The ban names no event, yet it has to show on the device in this event's guest list.
    const auto devices = h.get("/api/events/e1/moderation/guests", dj.accessToken).json.value("devices").toArray();
    ASSERT_EQ(devices.size(), 1);
    const QJsonObject device = devices.at(0).toObject();
    EXPECT_EQ(device.value("requestCount").toInt(), 2);
    EXPECT_EQ(device.value("guestNames").toArray(), (QJsonArray{"Ann", "Annie"}));
    EXPECT_TRUE(device.value("isBanned").toBool());
    EXPECT_EQ(h.get("/api/events/e1/moderation/guests", other.accessToken).status, 403);

    // An unknown banType, a duration sent as a string, and a body without a device. The string "5"
    // is refused, not converted.
    for (const QJsonObject &bad : {QJsonObject{{"deviceId", "d"}, {"reason", "r"}, {"banType", "forever"}},
                                   QJsonObject{{"deviceId", "d"}, {"reason", "r"}, {"banType", "temp"}, {"durationMinutes", "5"}},
                                   QJsonObject{{"reason", "r"}, {"banType", "temp"}}})
        EXPECT_EQ(h.send("POST", "/api/moderation/bans", bad, dj.accessToken).status, 400);
}

TEST(Account, NotificationsAreMarkedReadOneOrAll)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    auto notices = h.get("/api/dj/notifications", dj.accessToken).json;
    // A new account has exactly one notice. The assertion guards the at(0) below, whose id the
    // rest of the test uses.
    ASSERT_EQ(notices.value("notifications").toArray().size(), 1); // the welcome notice
    EXPECT_EQ(notices.value("unread_count").toInt(), 1);
    const qint64 id = notices.value("notifications").toArray().at(0).toObject().value("id").toInteger();
    EXPECT_EQ(h.send("POST", "/api/dj/notifications/mark-read", {{"notificationId", id}}, dj.accessToken).status, 200);
    EXPECT_EQ(h.get("/api/dj/notifications", dj.accessToken).json.value("unread_count").toInt(), 0);
    // The account's only notice has `id`, so `id + 100` is none of its own and answers 404.
    EXPECT_EQ(h.send("POST", "/api/dj/notifications/mark-read", {{"notificationId", id + 100}}, dj.accessToken).status, 404);
    // Nothing is unread any more by now: marking all is still a success, not an error.
    EXPECT_EQ(h.send("POST", "/api/dj/notifications/mark-read", {{"all", true}}, dj.accessToken).status, 200);
    // The id has to be a JSON number; the same digit as a string is a malformed request (400), not
    // an unknown notice (404).
    EXPECT_EQ(h.send("POST", "/api/dj/notifications/mark-read", {{"notificationId", "1"}}, dj.accessToken).status, 400);
}

TEST(Account, BackupRestoresTheDataAsItWas)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    // One track, saved before the backup, is what data_counts and the restored event are measured
    // against. This reply is not checked here; a failed import would show as a count of 0 below.
    h.send("POST", "/api/events/e1/tracks", {{"libraryName", "Main"}, {"tracks", QJsonArray{QJsonObject{{"title", "A"}, {"artist", "B"}}}}},
           dj.accessToken);
    h.send("PATCH", "/api/events/e1/preferences", {{"maxVotesPerGuest", 7}}, dj.accessToken);

    const auto made = h.send("POST", "/api/backups/create", {{"action", "create"}}, dj.accessToken);
    ASSERT_EQ(made.status, 201);
    const qint64 backup = made.json.value("backup").toObject().value("id").toInteger();
    const auto list = h.get("/api/backups", dj.accessToken).json;
    EXPECT_EQ(list.value("maxBackups").toInt(), 5);
    EXPECT_EQ(list.value("backups").toArray().at(0).toObject().value("data_counts").toObject().value("tracks").toInt(), 1);

    // Lose everything (with a code sent to the DJ's own address; a wrong or
    // missing one removes nothing), then restore with another code.
    EXPECT_EQ(h.send("POST", "/api/migrate/reset", {{"confirm", "RESET"}}, dj.accessToken).status, 400);
    // The code has to be sent before codeFor can read it.
    h.send("POST", "/api/auth/otp/send", {{"email", dj.email}});
    const QString resetCode = codeFor(h, dj.email);
    // Picks a code sure to differ from the real one: "482913" gives "000000", and a real "000000"
    // gives "111111".
    const QString wrongCode = resetCode == "000000" ? "111111" : "000000";
    const auto refused = h.send("POST", "/api/migrate/reset", {{"confirm", "RESET"}, {"otpCode", wrongCode}}, dj.accessToken);
    EXPECT_GE(refused.status, 400);
    EXPECT_FALSE(refused.json.value("error").toString().isEmpty());
    EXPECT_EQ(h.get("/api/events/e1").status, 200);
    // The same code still works after the wrong try above, so a refused attempt does not use it
    // up.
    EXPECT_EQ(h.send("POST", "/api/migrate/reset", {{"confirm", "RESET"}, {"otpCode", resetCode}}, dj.accessToken).status, 200);
    EXPECT_EQ(h.get("/api/events/e1").status, 404);
    // A successful confirmation uses its code up, so the restore needs a new one.
    h.send("POST", "/api/auth/otp/send", {{"email", dj.email}});
    const QString restore = QStringLiteral("/api/backups/%1/restore").arg(backup);
    // The address in the body has to be the DJ's own: another one answers 403, and the code just
    // sent stays good for the real restore.
    EXPECT_EQ(h.send("POST", restore, {{"otpCode", "000000"}, {"email", "someone@else.com"}}, dj.accessToken).status, 403);
    const auto restored = h.send("POST", restore, {{"otpCode", codeFor(h, dj.email)}, {"email", dj.email}}, dj.accessToken);
    ASSERT_EQ(restored.status, 200) << restored.raw.toStdString();
    EXPECT_TRUE(restored.json.value("success").toBool());

    // The event is back under its own id, with its track and preferences, where an import would
    // give it a new id.
    EXPECT_EQ(h.get("/api/events/e1").status, 200);
    EXPECT_EQ(h.get("/api/events/e1/tracks").json.value("tracks").toArray().size(), 1);
    EXPECT_EQ(h.get("/api/events/e1/preferences").json.value("preferences").toObject().value("maxVotesPerGuest").toInt(), 7);
    EXPECT_EQ(h.send("POST", "/api/migrate/reset", {{"confirm", "reset"}}, dj.accessToken).status, 400);

    // The reasons are those the app labels, newest first.
    QStringList reasons;
    for (const QJsonValue &b : h.get("/api/backups", dj.accessToken).json.value("backups").toArray())
        reasons << b.toObject().value("reason").toString();
    // Oldest to newest: the backup asked for (self_service), the one the reset took before
    // deleting (self_reset), and the one the restore took before overwriting (pre_restore). The
    // refused reset and the refused restore left none, or there would be more than three.
    EXPECT_EQ(reasons, (QStringList{"pre_restore", "self_reset", "self_service"}));
}

// At the limit, restoring the oldest backup must not cost it before the
// restore has committed: a restore that fails keeps every backup.
TEST(Account, AFailedRestoreKeepsEveryBackup)
{
    ServiceConfig config = ServiceHarness::testConfig();
    // Two backups fill this limit, so the one a restore takes of the present data is one too many
    // and forces a choice of which to drop.
    config.maxBackups = 2;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    QList<qint64> made;
    for (int i = 0; i < 2; ++i)
        made << h.send("POST", "/api/backups/create", {{"action", "create"}}, dj.accessToken).json.value("backup").toObject().value("id").toInteger();
    // Fetches the ids afresh on each call, so the list can be compared before and after a restore.
    // The service lists newest first while `made` is in order of creation: made as 1, 2, they are
    // listed as 2, 1. Hence the reversed order in the comparisons.
    const auto listed = [&] {
        QList<qint64> ids;
        for (const QJsonValue &b : h.get("/api/backups", dj.accessToken).json.value("backups").toArray())
            ids << b.toObject().value("id").toInteger();
        return ids;
    };
    ASSERT_EQ(listed(), (QList<qint64> {made.at(1), made.at(0)}));

    // The restore breaks half-way (as a full disk would).
    h.service().database().exec(QStringLiteral("CREATE TRIGGER restore_breaks BEFORE INSERT ON events "
                                               "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    h.send("POST", "/api/auth/otp/send", {{"email", dj.email}});
    const QString restore = QStringLiteral("/api/backups/%1/restore").arg(made.at(0));
    // The trigger stops the first insert into events. RAISE(ABORT) undoes only that statement and
    // leaves an open transaction open, so whatever the restore had changed before it comes back
    // only if the service rolls back.
    const auto failed = h.send("POST", restore, {{"otpCode", codeFor(h, dj.email)}, {"email", dj.email}}, dj.accessToken);
    EXPECT_GE(failed.status, 500);
    // Exactly the same two ids: the oldest was not dropped, and no pre_restore backup of the
    // failed attempt stays behind.
    EXPECT_EQ(listed(), (QList<qint64> {made.at(1), made.at(0)}));
    EXPECT_EQ(h.get("/api/events/e1").status, 200); // the data as it was

    // Once it works, the restore runs and the limit holds again.
    h.service().database().exec(QStringLiteral("DROP TRIGGER restore_breaks"));
    // Sends a new code, so this attempt does not depend on whether the failed one used up its own.
    h.send("POST", "/api/auth/otp/send", {{"email", dj.email}});
    const auto restored = h.send("POST", restore, {{"otpCode", codeFor(h, dj.email)}, {"email", dj.email}}, dj.accessToken);
    ASSERT_EQ(restored.status, 200) << restored.raw.toStdString();
    // Two made plus the one taken by the restore are three; with a limit of 2 one has to go. Which
    // one is left open here.
    EXPECT_EQ(listed().size(), 2);
    EXPECT_EQ(h.get("/api/events/e1").status, 200);
}

TEST(Account, StartOptionGivesAnAddressItsRole)
{
    ServiceConfig config = ServiceHarness::testConfig();
    // Only this address has an entry; the second one signs in without and gets the role "dj".
    config.roleByEmail.insert("dev@example.com", "developer");
    ServiceHarness h(config);
    const auto dev = h.signIn("dev@example.com");
    const auto dj = h.signIn("dj@example.com");
    EXPECT_EQ(h.get("/api/dj/profile", dev.accessToken).json.value("role").toString(), "developer");
    EXPECT_EQ(h.get("/api/dj/profile", dj.accessToken).json.value("role").toString(), "dj");
}

TEST(Account, ImportCopiesAnotherAccountsDataAfterItsCode)
{
    ServiceHarness h;
    const auto source = h.signIn("old@example.com");
    h.createEvent(source.accessToken, "old-event");
    h.send("POST", "/api/events/old-event/tracks", {{"tracks", QJsonArray{QJsonObject{{"title", "A"}, {"artist", "B"}}}}},
           source.accessToken);
    const auto target = h.signIn("new@example.com");

    // No code can be sent for an address without an account: 404.
    EXPECT_EQ(h.send("POST", "/api/migrate/send-source-otp", {{"email", "nobody@example.com"}}, target.accessToken).status, 404);
    EXPECT_EQ(h.send("POST", "/api/migrate/send-source-otp", {{"email", "old@example.com"}}, target.accessToken).status, 200);
    // Only the mode is meant to be wrong for good here: the refusal must not spoil the code
    // already sent, which the import below uses.
    const auto wrongMode = h.send("POST", "/api/migrate/import-from-email",
                                  {{"sourceEmail", "old@example.com"}, {"otpCode", "1"}, {"mode", "swap"}}, target.accessToken);
    EXPECT_EQ(wrongMode.status, 400);
    const auto imported = h.send("POST", "/api/migrate/import-from-email",
                                 {{"sourceEmail", "old@example.com"}, {"otpCode", codeFor(h, "old@example.com")}, {"mode", "merge"}},
                                 target.accessToken);
    ASSERT_EQ(imported.status, 200) << imported.raw.toStdString();
    EXPECT_EQ(imported.json.value("counts").toObject().value("events").toInt(), 1);
    EXPECT_EQ(imported.json.value("mode").toString(), "merge");

    const auto events = h.get("/api/dj/events", target.accessToken).json.value("events").toArray();
    ASSERT_EQ(events.size(), 1);
    const QString copy = events.at(0).toObject().value("id").toString();
    EXPECT_NE(copy, "old-event"); // a copy, the source keeps its event
    // The tracks come along and hang on the copy's new id, not on the source's event.
    EXPECT_EQ(h.get("/api/events/" + copy + "/tracks").json.value("tracks").toArray().size(), 1);
    EXPECT_EQ(h.get("/api/dj/events", source.accessToken).json.value("events").toArray().size(), 1);
}

TEST(Account, AcknowledgedWritesSurviveARestart)
{
    // Declared before the harnesses, so it is destroyed after them: the directory is removed only
    // once no service has the database open.
    QTemporaryDir dir;
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath("service.sqlite");
    QString token;
    {
        // The inner scope ends this harness, and its service with it, before the second one opens
        // the same file. What is needed later, the refresh token, is copied out first.
        ServiceHarness h(config);
        const auto dj = h.signIn("dj@example.com");
        token = dj.refreshToken;
        h.createEvent(dj.accessToken, "e1");
        // The 201 is the acknowledgement: from here on the request has to outlive the service.
        ASSERT_EQ(h.guestRequest("e1", "device-aaaa", "Kept").status, 201);
    }
    ServiceHarness again(config);
    EXPECT_EQ(again.get("/api/events/e1/requests").json.value("requests").toArray().at(0).toObject().value("title").toString(), "Kept");
    // The session outlives the restart too: a refresh token issued by the first service is
    // accepted by the second.
    EXPECT_EQ(again.send("POST", "/api/auth/refresh", {{"refreshToken", token}}).status, 200);
    // Compares the version with the number of migrations, which works as long as versions count up
    // from 1 without gaps.
    EXPECT_EQ(again.service().database().schemaVersion(), int(Schema::migrations().size()));
}

TEST(Account, BackupsStoredUnderTheOldReasonNamesComeBackUnderTheNewOnes)
{
    QTemporaryDir dir;
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath("service.sqlite");
    {
        // A store as the previous schema left it: backups under the old names.
        ServiceHarness h(config);
        // One real backup is made through the API; the rows under the old names are copies of it,
        // so their data is well formed.
        const auto dj = h.signIn("dj@example.com");
        ASSERT_EQ(h.send("POST", "/api/backups/create", {{"action", "create"}}, dj.accessToken).status, 201);
        Database &db = h.service().database();
        // Each copy is selected from the row still called self_service. The rename to 'manual'
        // therefore has to come after the loop: done earlier, the SELECT would find no row and
        // insert nothing.
        for (const char *old : {"before-restore", "before-import", "before-reset", "something-else"})
            db.insert("INSERT INTO backups (dj_id, reason, created_at, expires_at, data, data_counts) "
                      "SELECT dj_id, ?, created_at, expires_at, data, data_counts FROM backups WHERE reason = 'self_service'",
                      {QString::fromLatin1(old)});
        db.exec("UPDATE backups SET reason = 'manual' WHERE reason = 'self_service'");
        // With the later versions struck off, the next start runs the migrations from 3 on again,
        // so what they add must be gone by then. Triggers and indexes go before the columns, as
        // SQLite refuses to drop a column that one of them still uses.
        db.exec("DELETE FROM schema_version WHERE version >= 3");
        // Without what versions 4 and 5 added.
        for (const char *statement :
             {"DROP TRIGGER tracks_words_insert", "DROP TRIGGER tracks_words_delete", "DROP TRIGGER tracks_words_update",
              "DROP TABLE track_words", "DROP INDEX tracks_title_key", "DROP INDEX tracks_artist_key", "DROP INDEX requests_song",
              "DROP INDEX requests_track", "DROP INDEX requests_recent", "DROP INDEX votes_recent", "DROP INDEX messages_recent",
              "ALTER TABLE tracks DROP COLUMN title_key", "ALTER TABLE tracks DROP COLUMN artist_key",
              "ALTER TABLE requests DROP COLUMN title_key", "ALTER TABLE requests DROP COLUMN artist_key",
              // nor what version 5 added
              "ALTER TABLE bans DROP COLUMN guest_name", "ALTER TABLE guest_devices DROP COLUMN last_name"})
            db.exec(QString::fromLatin1(statement));
    }
    // Starting on the same file is what runs the migrations.
    ServiceHarness again(config);
    EXPECT_EQ(again.service().database().schemaVersion(), int(Schema::migrations().size()));
    const auto dj = again.signIn("dj@example.com");
    QStringList reasons;
    for (const QJsonValue &b : again.get("/api/backups", dj.accessToken).json.value("backups").toArray())
        reasons << b.toObject().value("reason").toString();
    // The copies took over the original's created_at, so newest first does not settle their order;
    // sorting makes the comparison stable.
    reasons.sort();
    // Five rows go in and five come out: manual and the three before- names turn into the new
    // ones, and something-else, which has no new name, stays as it was.
    EXPECT_EQ(reasons, (QStringList {"pre_email_migration", "pre_restore", "self_reset", "self_service", "something-else"}));
}

// A wrong confirmation code is the service's answer to the request, not a
// refused token: 422 with its own error and the tries left, never 401 (the
// app would renew its token and send the code again). Three typos leave the
// right code working.
TEST(Account, AWrongCodeCountsOnceAndIsNoRefusedToken)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    // Only makes the account exist, since a code for an unknown source address would be refused
    // with 404.
    h.signIn("old@example.com");
    h.createEvent(dj.accessToken, "e1");
    const auto made = h.send("POST", "/api/backups/create", {{"action", "create"}}, dj.accessToken);
    const QString restore = QStringLiteral("/api/backups/%1/restore").arg(made.json.value("backup").toObject().value("id").toInteger());

    // Each case has the request that sends a code, the address it is read back for, and the
    // request that confirms with it. The lambdas hold references to the locals above, so they are
    // valid only inside this test.
    const struct {
        const char *name;
        std::function<void()> sendCode;
        QString email;
        std::function<ServiceHarness::Reply(const QString &)> confirm;
    } cases[] = {
        {"restore", [&] { h.send("POST", "/api/auth/otp/send", {{"email", dj.email}}); }, dj.email,
         [&](const QString &code) { return h.send("POST", restore, {{"otpCode", code}, {"email", dj.email}}, dj.accessToken); }},
        {"import", [&] { h.send("POST", "/api/migrate/send-source-otp", {{"email", "old@example.com"}}, dj.accessToken); },
         "old@example.com",
         [&](const QString &code) {
             return h.send("POST", "/api/migrate/import-from-email",
                           {{"sourceEmail", "old@example.com"}, {"otpCode", code}, {"mode", "merge"}}, dj.accessToken);
         }},
        {"reset", [&] { h.send("POST", "/api/auth/otp/send", {{"email", dj.email}}); }, dj.email,
         [&](const QString &code) { return h.send("POST", "/api/migrate/reset", {{"confirm", "RESET"}, {"otpCode", code}}, dj.accessToken); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.sendCode();
        const QString code = codeFor(h, c.email);
        ASSERT_FALSE(code.isEmpty());
        const QString wrong = code == "000000" ? "111111" : "000000";
        // Three wrong tries report 4, 3 and 2 left. A try counted twice would report 3 at once,
        // and stopping at 2 leaves tries for the right code.
        for (int left = 4; left >= 2; --left) {
            const auto refused = c.confirm(wrong);
            EXPECT_EQ(refused.status, 422) << refused.raw.toStdString();
            EXPECT_EQ(refused.json.value("code").toString(), QStringLiteral("wrong_code"));
            EXPECT_EQ(refused.json.value("attemptsLeft").toInt(), left);
            // Without a bearer challenge, a client has no reason to take this for a refused token.
            EXPECT_TRUE(refused.header("WWW-Authenticate").isEmpty());
        }
        const auto done = c.confirm(code);
        EXPECT_EQ(done.status, 200) << done.raw.toStdString();
        // The same code a second time is expired, not wrong: success uses it up. The answer is 422
        // and not 401 after the reset as well, so the access token outlives the reset.
        const auto used = c.confirm(code);
        EXPECT_EQ(used.status, 422);
        EXPECT_EQ(used.json.value("code").toString(), QStringLiteral("code_expired"));
    }
}

// Every refused token carries the bearer challenge that says so (RFC 6750).
TEST(Account, RefusedTokensSayTheTokenWasRefused)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    // No token was sent, so there is none to call invalid: the challenge names the Bearer scheme
    // alone, without an error.
    const auto missing = h.get("/api/dj/profile");
    EXPECT_EQ(missing.status, 401);
    EXPECT_TRUE(missing.header("WWW-Authenticate").startsWith("Bearer")) << missing.header("WWW-Authenticate").toStdString();
    EXPECT_FALSE(missing.header("WWW-Authenticate").contains("invalid_token"));
    EXPECT_TRUE(h.get("/api/dj/profile", QStringLiteral("jka_unknown")).header("WWW-Authenticate").contains(R"(error="invalid_token")"));
    // Ends the access tokens handed out so far without waiting for their lifetime to pass, so it
    // has to come after the sign-in.
    h.service().authService().expireAccessTokens();
    const auto expired = h.send("POST", "/api/events", {{"djName", "D"}, {"eventName", "E"}, {"djPin", "1"}}, dj.accessToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_TRUE(expired.header("WWW-Authenticate").contains(R"(error="invalid_token")"));
}
