// The data management screen's state machines against a small in-test HTTP
// server, including replies that say "success": false, and the backup row texts.

#include "FakeHttpServer.h"
#include "ScreenRig.h"
#include "TestPreferences.h"

#include "settings/BackupRow.h"
#include "settings/DataManagementView.h"

#include "ui/HandedIn.h"

#include "webservice/APIClient.h"
#include "webservice/ServerTarget.h"
#include "webservice/TokenSource.h"
#include "Waits.h"

#include <QJsonDocument>
#include <QLocale>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::settings;
using jukora::test::FakeHttpServer;

namespace {

// Gives the client a fixed bearer token, so requests can go out without a login. A refresh yields
// no token and a newly set one is dropped, so the credentials stay the same through a whole test.
class BearerOnly : public webservice::TokenSource {
public:
    std::optional<QString> bearerTokenForCurrentServer() const override { return QStringLiteral("token"); }
    QCoro::Task<std::optional<QString>> refreshTokenForCurrentServer() override { co_return std::nullopt; }
    void setAccessToken(const QString &) override {}
};

// A complete list reply: it carries maxBackups, without which the screen treats the load as
// failed. Tests that expect a reload recognise it by its two entries.
const QByteArray kTwoBackups
    = R"({"maxBackups":3,"backups":[{"id":1,"reason":"self_service"},{"id":2,"reason":"pre_restore"}]})";

// The screen against the in-test server; the DJ's own address comes from a
// settings record.
class DataManagementFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override is set through a static call, not on the client, so it reaches beyond this
        // fixture object and has to be replaced again in TearDown. Otherwise a later test would
        // keep the address of a server that is gone.
        webservice::ServerTarget::setOverride(server.baseUrl());
        client.setTokenSource(&tokens);
        view.setClient(&client);
    }
    void TearDown() override { webservice::ServerTarget::setOverride(QString()); }

    // Runs the event loop until the server has had `n` requests and the
    // screen has taken in every answer.
    void waitForRequests(int n)
    {
        // Covers the busy flag of every action these tests start. An action with a flag of its own
        // must be added here, or the wait can end before its answer has been taken in.
        const auto idle = [this] {
            return !view.otpSending() && !view.isMigrating() && !view.isLoadingBackups() && !view.isCreatingBackup()
                && !view.restoreOtpSending() && !view.isRestoring() && !view.resetOtpSending() && !view.isResetting();
        };
        // `n` is the total since the server was created, not the number of new requests, and more
        // than `n` also passes. Tests that must rule out an extra request therefore compare the
        // exact size themselves. A failed ASSERT leaves only this helper; the test body carries
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= n; }, jukora::test::kGiveUpMs));
        ASSERT_TRUE(QTest::qWaitFor(idle, jukora::test::kGiveUpMs));
        // A successful action is followed by a list reload. The short pause lets such a follow-up
        // request begin, and the second idle check then waits for its answer too.
        QTest::qWait(20);
        ASSERT_TRUE(QTest::qWaitFor(idle, jukora::test::kGiveUpMs));
    }

    // Members are destroyed in reverse order, so the view goes before the client it points to, and
    // the client before the tokens and the server.
    jukora::test::TestPreferences prefs;
    FakeHttpServer server;
    BearerOnly tokens;
    webservice::APIClient client;
    DataManagementView view;
};

TEST(BackupRow, Texts)
{
    jukora::test::TestPreferences prefs; // the interface language: German
    struct SizeCase {
        std::optional<qint64> bytes;
        const char *text;
    };
    // The unit is chosen before rounding: 1048575 bytes are still below one MB, and 1023.999 KB
    // rounds to "1024.0 KB". The last case is 5767168 / 1048576 = 5.5. A missing size gives an
    // empty text, while zero and negative values stay in bytes.
    for (const SizeCase &c : {SizeCase {std::nullopt, ""}, SizeCase {0, "0 B"}, SizeCase {-5, "-5 B"}, SizeCase {1023, "1023 B"},
                              SizeCase {1024, "1.0 KB"}, SizeCase {1048575, "1024.0 KB"}, SizeCase {1048576, "1.0 MB"},
                              SizeCase {5 * 1048576 + 524288, "5.5 MB"}}) {
        BackupEntry b;
        b.fileSize = c.bytes;
        EXPECT_EQ(BackupRow::formatBackupSize(b), QString::fromLatin1(c.text));
    }

    struct ReasonCase {
        std::optional<QString> reason;
        const char *label;
    };
    // A missing reason gets the general label, but an unknown one is shown as it came. A reason
    // that is present but empty therefore stays empty and does not turn into "Backup".
    for (const ReasonCase &c : {ReasonCase {std::nullopt, "Backup"}, ReasonCase {QStringLiteral("self_service"), "Manuelles Backup"},
                                ReasonCase {QStringLiteral("pre_restore"), "Vor Wiederherstellung"},
                                ReasonCase {QStringLiteral("pre_email_migration"), "Vor Migration"},
                                ReasonCase {QStringLiteral("self_reset"), "Vor Reset"}, ReasonCase {QStringLiteral("admin"), "Admin-Backup"},
                                ReasonCase {QStringLiteral("nightly"), "nightly"}, ReasonCase {QString(), ""}}) {
        BackupEntry b;
        b.reason = c.reason;
        EXPECT_EQ(BackupRow::backupReasonLabel(b), QString::fromUtf8(c.label));
    }

    // Dates: with and without fractions, local time, in the interface
    // language's short forms (noon UTC is the 14th in nearly every zone);
    // anything else as it came.
    const QLocale previousLocale;
    // The expected time is worked out in the zone of the machine running the test, for the same
    // date as the samples, so that the daylight saving rules of that day apply to both sides.
    const QTime noonHere = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC).toLocalTime().time();
    struct DateCase {
        const char *language;
        const char *datePart;
    };
    for (const DateCase &c : {DateCase {"de", "14.03.26 "}, DateCase {"en", "3/14/26 "}}) {
        // formatBackupDate takes no locale, so the language is switched through the process-wide
        // default. It has to be put back after the loop for the code that follows.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        // All three texts name the same moment: 13:00 at +01:00 is 12:00 UTC. One expected date
        // and time therefore fits each of them, and the short format has no place for the
        // fraction.
        for (const char *text : {"2026-03-14T12:00:00Z", "2026-03-14T12:00:00.123Z", "2026-03-14T13:00:00+01:00"}) {
            BackupEntry b;
            b.createdAt = QString::fromLatin1(text);
            const QString shown = BackupRow::formatBackupDate(b);
            EXPECT_TRUE(shown.startsWith(QLatin1String(c.datePart))) << c.language << ' ' << text << ": " << shown.toStdString();
            // A default-constructed QLocale takes up the default set at the top of the loop, so
            // the expected time follows the language of the current case.
            EXPECT_TRUE(shown.endsWith(QLocale().toString(noonHere, QLocale::ShortFormat))) << shown.toStdString();
        }
    }
    QLocale::setDefault(previousLocale);
    // A date without a time, a plain word and a day that does not exist (30 February) are not
    // turned into another date; the row shows the original text.
    for (const char *text : {"2026-03-14", "gestern", "2026-02-30T10:00:00Z"}) {
        BackupEntry b;
        b.createdAt = QString::fromLatin1(text);
        EXPECT_EQ(BackupRow::formatBackupDate(b), QString::fromLatin1(text));
    }

    // Counts: by kind, at least one item, four at most.
    BackupEntry counts;
    // The zero for ads is dropped before the limit of four applies. What remains is shown in key
    // order, contests, events, messages, playlists, so the 900 tracks do not appear although
    // theirs is the largest count.
    counts.dataCounts = QMap<QString, qint64> {{"tracks", 900}, {"events", 2}, {"ads", 0}, {"contests", 1}, {"messages", 5},
                                               {"playlists", 3}, {"profiles", 1}};
    EXPECT_EQ(BackupRow::countsLine(counts), QStringLiteral("1 Gewinnspiel · 2 Events · 5 Nachrichten · 3 Playlists"));
    // A kind the service may add later is left out, not shown by its wire name.
    counts.dataCounts = QMap<QString, qint64> {{"ads", 1}, {"bans", 2}, {"stickers", 4}};
    EXPECT_EQ(BackupRow::countsLine(counts), QStringLiteral("1 Werbung · 2 Sperren"));
    // With no count above zero the result is nullopt, not an empty line, the same as for an entry
    // without any counts.
    counts.dataCounts = QMap<QString, qint64> {{"tracks", 0}};
    EXPECT_EQ(BackupRow::countsLine(counts), std::nullopt);
    EXPECT_EQ(BackupRow::countsLine(BackupEntry {}), std::nullopt);

    // In the English interface every word is English, one and many alike.
    AppSettings english;
    // The row functions receive only the entry, so the language has to reach them through the
    // saved settings; changing the local record without save() would not be enough.
    english.language = QStringLiteral("en");
    english.save();
    BackupEntry manual;
    manual.reason = QStringLiteral("self_service");
    manual.dataCounts = QMap<QString, qint64> {{"ads", 1}, {"bans", 1}, {"contests", 3}, {"events", 1}};
    EXPECT_EQ(BackupRow::backupReasonLabel(manual), QStringLiteral("Manual backup"));
    EXPECT_EQ(BackupRow::countsLine(manual), QStringLiteral("1 ad · 1 ban · 3 contests · 1 event"));
}

TEST_F(DataManagementFixture, ImportStepsAndRefusals)
{
    // Set up ahead of time, because the successful import further down loads the list without
    // being asked to. A later reply for the same route replaces the earlier one, which is how the
    // test moves from refusal to success.
    server.reply("GET", "/api/backups", {200, kTwoBackups});
    EXPECT_FALSE(view.canSendSourceOTP());
    // Text without an address form is not enough to enable sending, whereas blanks around a real
    // address do not prevent it.
    view.setSourceEmail(QStringLiteral(" old-account "));
    EXPECT_FALSE(view.canSendSourceOTP());
    view.setSourceEmail(QStringLiteral(" old@example.com "));
    EXPECT_TRUE(view.canSendSourceOTP());

    // A reply that says no is a failure, with the service's message.
    server.reply("POST", "/api/migrate/send-source-otp", {200, R"({"success":false,"message":"Unbekannte Adresse"})"});
    view.sendSourceOTP();
    // Checked before the event loop runs: the call itself must mark the request as under way, so
    // that a second one cannot be started meanwhile.
    EXPECT_FALSE(view.canSendSourceOTP());
    waitForRequests(1);
    EXPECT_FALSE(view.otpSent());
    // The result is the fixed refusal text; the message in the reply, "Unbekannte Adresse", does
    // not show up here. The import step below does pass the service's message on.
    EXPECT_EQ(view.migrationResult(), QStringLiteral("OTP-Versand fehlgeschlagen: Der Server hat abgelehnt."));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value("email").toString(),
              QStringLiteral(" old@example.com "));  // as typed

    server.reply("POST", "/api/migrate/send-source-otp", {200, R"({"success":true})"});
    view.sendSourceOTP();
    // Starting a new attempt clears the old failure at once, not only when the answer arrives.
    EXPECT_FALSE(view.migrationResult().has_value());
    waitForRequests(2);
    EXPECT_TRUE(view.otpSent());
    EXPECT_EQ(view.migrationMode(), MigrationMode::replace);

    // The code needs six characters, not six digits. The emoji takes two UTF-16 units, so that
    // string has a QString size of 7 and yet counts as six, while "1234567" is too long. The last
    // value stays set and is the code used by the imports below.
    for (const auto &[code, enabled] : {std::pair {"12345", false}, std::pair {"1234567", false}, std::pair {"abcdef", true},
                                        std::pair {"12345👍", true}}) {
        view.setOtpCode(QString::fromUtf8(code));
        EXPECT_EQ(view.canStartMigration(), enabled) << code;
    }

    server.reply("POST", "/api/migrate/import-from-email", {200, R"({"success":false,"message":"Code abgelaufen"})"});
    view.startMigration();
    waitForRequests(3);
    EXPECT_EQ(view.migrationResult(), QStringLiteral("Migration fehlgeschlagen: Code abgelaufen"));
    EXPECT_FALSE(view.migrationSuccess());
    // A refused import keeps the code step open, so the DJ can try again without asking for
    // another code.
    EXPECT_TRUE(view.otpSent());

    server.reply("POST", "/api/migrate/import-from-email", {400, R"({"error":"invalid code"})"});
    view.startMigration();
    waitForRequests(4);
    // With an error status the text is built from the status number; the "error" field of the body
    // is not shown.
    EXPECT_EQ(view.migrationResult(), QStringLiteral("Migration fehlgeschlagen: Der Server hat abgelehnt (Fehler 400)."));

    // Success without a message, then the list is loaded again.
    server.reply("POST", "/api/migrate/import-from-email", {200, R"({"success":true})"});
    // The value 1 stands for merging, as the request body checked below confirms; until here the
    // mode was the initial one, replace.
    view.setMigrationModeValue(1);
    view.startMigration();
    // Two code requests, three imports and the reload make six. The positions used below count
    // from zero, so 4 is the third import and 5 the reload.
    waitForRequests(6);
    // The blank at the end belongs to the expected text when the reply brings no message.
    EXPECT_EQ(view.migrationResult(), QStringLiteral("Migration erfolgreich! "));
    EXPECT_TRUE(view.migrationSuccess());
    EXPECT_EQ(server.requests().at(4).line(), QStringLiteral("POST /api/migrate/import-from-email"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().at(4).body).object().value("mode").toString(), QStringLiteral("merge"));
    EXPECT_EQ(server.requests().at(5).line(), QStringLiteral("GET /api/backups"));
    EXPECT_EQ(view.backupCount(), 2);

    view.chooseOtherAccount();
    EXPECT_FALSE(view.otpSent());
    EXPECT_TRUE(view.sourceEmail().isEmpty());
    EXPECT_FALSE(view.migrationResult().has_value());
}

TEST_F(DataManagementFixture, BackupListCreateAndRestore)
{
    // A reply without maxBackups is a failed load: nothing changes.
    server.reply("GET", "/api/backups", {200, R"({"backups":[{"id":9}]})"});
    view.appeared();
    waitForRequests(1);
    EXPECT_EQ(view.backupCount(), 0);
    // The failed reply carried no limit, so this 3 is the value the screen already had before
    // loading.
    EXPECT_EQ(view.maxBackups(), 3);
    EXPECT_FALSE(view.isLoadingBackups());

    server.reply("GET", "/api/backups", {200, kTwoBackups});
    server.reply("POST", "/api/backups/create", {200, R"({"success":false})"});
    view.createNewBackup();
    EXPECT_TRUE(view.isCreatingBackup());
    waitForRequests(2);
    EXPECT_EQ(view.backupResult(), QStringLiteral("Fehler: Der Server hat kein Backup erstellt."));
    EXPECT_FALSE(view.isCreatingBackup());
    // waitForRequests accepts more requests than asked for, so only this exact comparison would
    // notice an unwanted reload.
    EXPECT_EQ(server.requests().size(), 2);  // no reload after a refusal

    // A 201 counts as success just as a 200 does. The created backup, id 3, is not added to the
    // list locally: the count of 2 below comes from the reload, which is the fourth request.
    server.reply("POST", "/api/backups/create", {201, R"({"success":true,"backup":{"id":3}})"});
    view.createNewBackup();
    waitForRequests(4);
    EXPECT_EQ(view.backupResult(), QStringLiteral("Backup erfolgreich erstellt!"));
    EXPECT_EQ(view.backupCount(), 2);

    // Restore: the code goes to the DJ's own address; without one nothing is sent.
    view.requestRestore(1);
    view.sendRestoreOTP();
    // A fixed pause is needed because the total of four has already been reached, so waiting for a
    // count could not show that nothing was added.
    QTest::qWait(20); // a short look: no request goes out
    EXPECT_EQ(view.restoreResult(), QStringLiteral("E-Mail nicht gefunden. Bitte erneut einloggen."));
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(DataManagementFixture, RestoreCompletionsOnlyTouchTheirOwnPanel)
{
    jukora::test::ScreenRig rig;
    AppSettings record = jukora::test::ScreenRig::defaultSettings();
    // The address goes into the record before the rig is built from it, so the view finds it with
    // the first code request.
    record.djEmail = QStringLiteral("dj@example.com");
    rig.make(record);
    view.setSettings(rig.settings.get());
    server.reply("GET", "/api/backups", {200, kTwoBackups});

    // A code request under way while the DJ opens another backup's panel:
    // its answer leaves the new panel at its first step.
    server.reply("POST", "/api/auth/otp/send", {200, R"({"success":true})"});
    view.requestRestore(1);
    view.sendRestoreOTP();
    // The event loop has not run since the request was started, so the panel is certain to change
    // before the answer can be taken in.
    view.requestRestore(2);
    // Busy belongs to the running request, not to the panel: it stays set across the change of
    // backup and is cleared by the answer, even though that answer no longer applies to the open
    // panel.
    EXPECT_TRUE(view.restoreOtpSending());
    waitForRequests(1);
    EXPECT_FALSE(view.restoreOtpSending());
    // The reply said success, but for backup 1. Taking it as sent would put the panel of backup 2
    // at the code step without its own request.
    EXPECT_FALSE(view.restoreOtpSent());
    EXPECT_EQ(view.restoreTargetId(), std::optional<qint64>(2));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value("email").toString(),
              QStringLiteral("dj@example.com"));

    server.reply("POST", "/api/auth/otp/send", {200, R"({"success":false})"});
    view.sendRestoreOTP();
    waitForRequests(2);
    EXPECT_EQ(view.restoreResult(), QStringLiteral("OTP-Versand fehlgeschlagen: Der Server hat keinen Code gesendet."));
    EXPECT_FALSE(view.restoreOtpSent());

    server.reply("POST", "/api/auth/otp/send", {200, R"({"success":true})"});
    view.sendRestoreOTP();
    waitForRequests(3);
    EXPECT_TRUE(view.restoreOtpSent());
    view.setRestoreOtpCode(QStringLiteral("12345"));
    EXPECT_FALSE(view.canConfirmRestore());
    view.setRestoreOtpCode(QStringLiteral("123456"));
    EXPECT_TRUE(view.canConfirmRestore());

    // The backup's id is part of the route, so this reply is found only if the restore is sent for
    // the backup named in confirmRestore.
    server.reply("POST", "/api/backups/2/restore", {200, R"({"success":false,"message":"Code falsch"})"});
    view.confirmRestore(2);
    waitForRequests(4);
    EXPECT_EQ(view.restoreResult(), QStringLiteral("Fehler: Code falsch"));
    // A refusal leaves the panel and its target in place, and the service's own message is shown
    // in it.
    EXPECT_EQ(view.restoreTargetId(), std::optional<qint64>(2));
    // A restore sends the address along with the code; the reset request further down carries no
    // address.
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(body.value("otpCode").toString(), QStringLiteral("123456"));
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("dj@example.com"));

    // A restore that succeeds after the panel moved on closes nothing but
    // still tells the section and reloads the list.
    server.reply("POST", "/api/backups/2/restore", {200, R"({"success":true,"message":"Backup restored"})"});
    // The code from the refused attempt is still set, so the same restore can be sent again
    // directly. The next line moves the panel to backup 1 before the answer can come in.
    view.confirmRestore(2);
    view.requestRestore(1);
    // The fifth request is the restore, the sixth the reload that follows although its panel is
    // gone.
    waitForRequests(6);
    EXPECT_EQ(view.restoreTargetId(), std::optional<qint64>(1));
    EXPECT_FALSE(view.restoreResult().has_value());
    // The section shows its own fixed text and not the "Backup restored" from the reply.
    EXPECT_EQ(view.backupResult(), QStringLiteral("Backup wiederhergestellt!"));
    EXPECT_EQ(server.requests().last().line(), QStringLiteral("GET /api/backups"));
    view.cancelRestore();
    EXPECT_FALSE(view.restoreTargetId().has_value());
}

TEST_F(DataManagementFixture, ResetNeedsTheCodeAndSendsIt)
{
    jukora::test::ScreenRig rig;
    rig.make();
    view.setSettings(rig.settings.get());
    server.reply("GET", "/api/backups", {200, kTwoBackups});

    view.openResetConfirm();
    view.sendResetOTP();
    // There is no wait before this check: a missing address is answered within the call itself,
    // and no request is made.
    EXPECT_EQ(view.resetResult(), QStringLiteral("E-Mail nicht gefunden."));
    EXPECT_TRUE(server.requests().isEmpty());

    // The settings change after the view has received them. The address must therefore be read
    // when the code is requested, not stored when setSettings is called.
    rig.settings->update([](AppSettings &s) { s.djEmail = QStringLiteral("dj@example.com"); });
    server.reply("POST", "/api/auth/otp/send", {500, R"({"error":"mail down"})"});
    view.sendResetOTP();
    waitForRequests(1);
    // A failed code request gives only this general text here, without the status number that a
    // failed reset adds.
    EXPECT_EQ(view.resetResult(), QStringLiteral("OTP-Versand fehlgeschlagen"));
    EXPECT_FALSE(view.resetOtpSent());

    server.reply("POST", "/api/auth/otp/send", {200, R"({"success":true})"});
    view.sendResetOTP();
    waitForRequests(2);
    EXPECT_TRUE(view.resetOtpSent());
    // Letters are accepted too; the length alone separates these two cases, five being too short
    // and six enough.
    view.setResetOtpCode(QStringLiteral("ABCDE"));
    EXPECT_FALSE(view.canPerformReset());
    view.setResetOtpCode(QStringLiteral("ABCDEF"));
    EXPECT_TRUE(view.canPerformReset());

    server.reply("POST", "/api/migrate/reset", {400, R"({"error":"wrong code"})"});
    view.performReset();
    // The code is still valid, so it is the running request that blocks a second reset.
    EXPECT_FALSE(view.canPerformReset());
    waitForRequests(3);
    EXPECT_EQ(view.resetResult(), QStringLiteral("Fehler: Der Server hat abgelehnt (Fehler 400)."));
    // After a failure the code and the open panel are kept, which lets the next two attempts go
    // out without entering anything again.
    EXPECT_EQ(view.resetOtpCode(), QStringLiteral("ABCDEF"));
    EXPECT_TRUE(view.showResetConfirm());
    // The whole object is compared, so an additional field would fail the test as well as a
    // missing one.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object(),
              (QJsonObject {{"confirm", "RESET"}, {"otpCode", "ABCDEF"}}));

    server.reply("POST", "/api/migrate/reset", {200, R"({"success":false,"message":"Code abgelaufen"})"});
    view.performReset();
    waitForRequests(4);
    // As with the import code, the message from the reply is replaced by the fixed refusal text.
    EXPECT_EQ(view.resetResult(), QStringLiteral("Fehler: Der Server hat abgelehnt."));

    server.reply("POST", "/api/migrate/reset", {200, R"({"success":true})"});
    view.performReset();
    // Two code requests, three resets and the list reload. The reload matters here because the
    // reset leaves a new backup on the server.
    waitForRequests(6);
    EXPECT_EQ(view.resetResult(), QStringLiteral("Server-Daten zurückgesetzt. Ein Backup wurde erstellt."));
    EXPECT_TRUE(view.resetSuccess());
    // Only success closes the panel and empties the code, so a later reset has to begin with a
    // fresh one.
    EXPECT_FALSE(view.showResetConfirm());
    EXPECT_TRUE(view.resetOtpCode().isEmpty());
    EXPECT_EQ(server.requests().last().line(), QStringLiteral("GET /api/backups"));
}

// A screen not handed its client (a wiring fault, logged) answers each action
// in its own panel: "not available", as a failure, and nothing stays busy.
TEST_F(DataManagementFixture, ActionsWithoutTheClientSayNotAvailable)
{
    jukora::test::ScreenRig rig;
    rig.make();
    // With an address present, the missing client is the only thing that can stop the code
    // requests; otherwise the text about the missing address could come first.
    rig.settings->update([](AppSettings &s) { s.djEmail = QStringLiteral("dj@example.com"); });
    view.setSettings(rig.settings.get());
    view.setClient(nullptr);
    // Each entry pairs an action with the result, success and busy state of its own panel. The
    // functions capture by reference and read the view when called, so they see the state after
    // the action. Import and reset run without any code entered, so the missing client must be
    // reported regardless of the input.
    const struct {
        const char *name;
        std::function<void()> act;
        std::function<std::optional<QString>()> result;
        std::function<bool()> success;
        std::function<bool()> busy;
    } actions[] = {
        {"import code", [&] { view.sendSourceOTP(); }, [&] { return view.migrationResult(); },
         [&] { return view.migrationSuccess(); }, [&] { return view.otpSending(); }},
        {"import", [&] { view.startMigration(); }, [&] { return view.migrationResult(); },
         [&] { return view.migrationSuccess(); }, [&] { return view.isMigrating(); }},
        {"backup", [&] { view.createNewBackup(); }, [&] { return view.backupResult(); },
         [&] { return view.backupSuccess(); }, [&] { return view.isCreatingBackup(); }},
        {"restore code",
         [&] {
             // A restore code needs an open panel for its result. The next entry relies on this
             // one having run, since it confirms backup 1 without opening the panel itself.
             view.requestRestore(1);
             view.sendRestoreOTP();
         },
         [&] { return view.restoreResult(); }, [&] { return view.restoreSuccess(); },
         [&] { return view.restoreOtpSending(); }},
        {"restore", [&] { view.confirmRestore(1); }, [&] { return view.restoreResult(); },
         [&] { return view.restoreSuccess(); }, [&] { return view.isRestoring(); }},
        {"reset code", [&] { view.sendResetOTP(); }, [&] { return view.resetResult(); },
         [&] { return view.resetSuccess(); }, [&] { return view.resetOtpSending(); }},
        {"reset", [&] { view.performReset(); }, [&] { return view.resetResult(); }, [&] { return view.resetSuccess(); },
         [&] { return view.isResetting(); }},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.name);
        a.act();
        // Checked right after the call, with no event loop in between: without a client the answer
        // has to be there when the action returns.
        EXPECT_EQ(a.result(), std::optional<QString>(ui::notAvailableText()));
        EXPECT_FALSE(a.success());
        EXPECT_FALSE(a.busy());
    }
    view.loadBackups(); // the list the screen loads by itself stays as it is, without a word
    EXPECT_FALSE(view.isLoadingBackups());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
