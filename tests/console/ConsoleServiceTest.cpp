// The console's views on the small live objects against the stand-in web
// service, in-process on a free loopback port: guests ask for songs, the DJ
// confirms, declines, plays and exports from the console's views, the PATCHes
// reach the service, a reply from the compact window reaches the guest's
// conversation, and the saved QR code decodes to the guest page. What guests
// send is reloaded from the service (its live push to the console is the
// store's, tested in tests/live).

#include "ConsoleFakes.h"

#include "console/CompactMessagesTab.h"
#include "console/DashboardQRCard.h"
#include "console/RequestDetailRow.h"
#include "console/RequestsView.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "model/LocalizedString.h"
#include "webservice/ServerTarget.h"

#include "HoldingRelay.h"
#include "StandInLiveObjectsTest.h"
#include "Waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::console;
using namespace jukora::console::test;

namespace {

constexpr auto kEventId = "party-1";

using HttpReply = jukora::test::StandInService::Reply;

// The names of the guests whose rows offer no reply.
QStringList bannedNames(const CompactMessagesTab &tab)
{
    QStringList names;
    for (const MessageRowsModel::Row &row : tab.rows()->rows()) {
        if (row.guestBanned)
            names << row.message.guestName;
    }
    return names;
}

class ConsoleServiceTest : public live::test::StandInLiveObjectsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startService(true, [](AppSettings &s) {
            s.activeEventId = QString::fromLatin1(kEventId);
            s.djName = QStringLiteral("DJ Live");
            s.djPin = QStringLiteral("2580");
        }));

        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        ASSERT_TRUE(m_service.createEvent(m_client, QString::fromLatin1(kEventId), QStringLiteral("DJ Live"),
                                          QStringLiteral("Summer Party"), QStringLiteral("2580")));
        SavedEvent saved;
        saved.id = QString::fromLatin1(kEventId);
        saved.eventName = QStringLiteral("Summer Party");
        saved.djName = QStringLiteral("DJ Live");
        EventPreferences prefs;
        prefs.activeDjSoftware = QStringLiteral("serato");
        saved.preferences = prefs;
        SavedEvent::saveAll({saved}, m_preferences.store());

        makeObjects();
        QCoro::waitFor(m_rig.session->connectToEvent());
        ASSERT_TRUE(m_rig.session->event());
    }

    // Reloads the event's lists from the service, as a push would bring them.
    void reload() { QCoro::waitFor(m_rig.session->refreshAll()); }

    HttpReply guestPost(const QString &path, const QJsonObject &body)
    {
        return m_service.guestPost(QString::fromLatin1(kEventId), path, body);
    }

    // A guest's message: the status the service answers.
    int postMessage(const char *text, const char *name, const char *device)
    {
        return guestPost(QStringLiteral("messages"),
                         {{"content", text},
                          {"guestName", name},
                          {"deviceId", device},
                          {"sessionId", QStringLiteral("session-") + QString::fromLatin1(device)}})
            .status;
    }

    std::optional<MusicRequest> titled(const QString &title) const
    {
        for (const MusicRequest &r : m_rig.requestStore->requests()) {
            if (r.title == title)
                return r;
        }
        return std::nullopt;
    }

    // Waits until the service holds the request with this status (reloaded
    // as the live channel would bring it).
    bool waitForStatus(const QString &title, RequestStatus status)
    {
        return QTest::qWaitFor(
            [&] {
                reload();
                return titled(title) && titled(title)->status == status;
            },
            jukora::test::kGiveUpMs);
    }

    // The status bodies of the PATCHes the service received, "<id> <status>".
    QStringList patches() const
    {
        QStringList out;
        for (const RequestJournal::Entry &entry : m_service.service().journal().entries()) {
            if (entry.method != "PATCH" || !entry.path.contains(QStringLiteral("/requests/")))
                continue;
            out << entry.path.section(QLatin1Char('/'), -1) + QLatin1Char(' ')
                    + QJsonDocument::fromJson(entry.body).object().value(QStringLiteral("status")).toString();
        }
        return out;
    }

};

TEST_F(ConsoleServiceTest, DJHandlesGuestRequestsFromTheConsole)
{
    for (const char *title : {"First Song", "Second Song", "Third Song"}) {
        const QString device = QStringLiteral("device-") + QString::fromLatin1(title).left(5).toLower();
        ASSERT_EQ(guestPost(QStringLiteral("requests"), {{"title", title}, {"artist", "Guest Artist"}, {"guestName", "Mia"},
                                                         {"deviceId", device}, {"sessionId", "session-" + device}})
                      .status,
                  201);
    }
    reload();
    ASSERT_EQ(m_rig.requestStore->requests().size(), 3);

    RequestsView view;
    m_rig.handTo(view);
    ASSERT_EQ(view.rows()->count(), 3);
    RequestDetailRow row;
    m_rig.handTo(row);
    row.setRequest(*titled(QStringLiteral("First Song")));
    row.confirm();
    row.setRequest(*titled(QStringLiteral("Second Song")));
    row.decline();
    row.setRequest(*titled(QStringLiteral("Third Song")));
    row.confirm();
    ASSERT_TRUE(waitForStatus(QStringLiteral("First Song"), RequestStatus::confirmed));
    ASSERT_TRUE(waitForStatus(QStringLiteral("Second Song"), RequestStatus::declined));
    ASSERT_TRUE(waitForStatus(QStringLiteral("Third Song"), RequestStatus::confirmed));
    EXPECT_EQ(view.tabLabels().at(1), localizedString(QStringLiteral("requests_tab_confirmed")) + QStringLiteral(" (2)"));

    // Played from a confirmed row, then the export and the reset for the rest.
    row.setRequest(*titled(QStringLiteral("Third Song")));
    row.markPlayed();
    ASSERT_TRUE(waitForStatus(QStringLiteral("Third Song"), RequestStatus::played));
    view.setSelectedTab(QStringLiteral("confirmed"));
    QCoro::waitFor(view.runExport());
    EXPECT_FALSE(view.exportMessageIsFailure()) << view.exportMessage().toStdString();
    ASSERT_TRUE(view.showPostExportResetAlert());
    view.markExportedAsPlayed();
    ASSERT_TRUE(waitForStatus(QStringLiteral("First Song"), RequestStatus::played));
    EXPECT_FALSE(m_rig.session->connectionError());

    const QString first = QString::number(titled(QStringLiteral("First Song"))->id);
    const QString second = QString::number(titled(QStringLiteral("Second Song"))->id);
    const QString third = QString::number(titled(QStringLiteral("Third Song"))->id);
    // The first three go out together on their own connections, so the service may take them in any order;
    // each request's own changes stay in order.
    QStringList seen = patches();
    ASSERT_EQ(seen.size(), 5) << seen.join(QStringLiteral(", ")).toStdString();
    QStringList together = seen.mid(0, 3);
    together.sort();
    QStringList expectedTogether({first + " confirmed", second + " declined", third + " confirmed"});
    expectedTogether.sort();
    EXPECT_EQ(together, expectedTogether);
    EXPECT_EQ(seen.mid(3), QStringList({third + " played", first + " played"}));
}

TEST_F(ConsoleServiceTest, ReplyFromTheCompactWindowReachesTheGuest)
{
    ASSERT_EQ(guestPost(QStringLiteral("messages"), {{"content", "Spielst du noch Daft Punk?"}, {"guestName", "Mia"},
                                                     {"deviceId", "device-mia1"}, {"sessionId", "session-mia1"}})
                  .status,
              201);
    reload();
    ASSERT_EQ(m_rig.messageStore->messages().size(), 1);
    CompactMessagesTab tab;
    m_rig.handTo(tab);
    const qint64 id = m_rig.messageStore->messages().first().id;
    tab.toggleReply(id);
    tab.sendQuickReply(id, QStringLiteral("Kommt gleich!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isSending(id); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(tab.replyError(id).isEmpty()) << tab.replyError(id).toStdString();
    EXPECT_FALSE(tab.showReply(id));

    const HttpReply conversation = m_service.call(
        "GET", QStringLiteral("/api/guest/events/%1/conversation?sessionId=session-mia1").arg(QString::fromLatin1(kEventId)));
    ASSERT_EQ(conversation.status, 200);
    QStringList replies;
    for (const QJsonValue &m : conversation.json.value(QStringLiteral("messages")).toArray()) {
        if (m.toObject().value(QStringLiteral("is_dj_reply")).toBool())
            replies << m.toObject().value(QStringLiteral("content")).toString();
    }
    EXPECT_EQ(replies, QStringList({"Kommt gleich!"}));
}

// A guest banned at the event is offered no reply in the compact window; a
// guest banned through the app's client after the tab opened loses the offer
// at once, without another message or read, and a lifted ban brings it back.
TEST_F(ConsoleServiceTest, TheCompactWindowOffersNoReplyToABannedGuest)
{
    ASSERT_EQ(postMessage("Noch einer!", "Flo", "device-flo1"), 201);
    ASSERT_EQ(postMessage("Spielst du Daft Punk?", "Mia", "device-mia1"), 201);
    ASSERT_TRUE(QCoro::waitFor(m_client.createBan(QStringLiteral("device-flo1"), QString::fromLatin1(kEventId),
                                                  QStringLiteral("spam"), QStringLiteral("permanent"), std::nullopt)));
    reload();
    CompactMessagesTab tab;
    m_rig.handTo(tab);
    tab.setClient(&m_client);
    const auto banned = [&] { return bannedNames(tab); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return banned() == QStringList {"Flo"}; }, jukora::test::kGiveUpMs));
    for (const MessageRowsModel::Row &row : tab.rows()->rows()) {
        if (row.message.guestName != QLatin1String("Flo"))
            continue;
        tab.toggleReply(row.message.id);
        EXPECT_FALSE(tab.showReply(row.message.id));
        tab.sendQuickReply(row.message.id, QStringLiteral("Nein."));
        EXPECT_FALSE(tab.isSending(row.message.id));
    }

    // Mia is banned from every event while the tab is open, her reply field
    // open: the offer goes as the service took the ban.
    qint64 mias = 0;
    for (const MessageRowsModel::Row &row : tab.rows()->rows()) {
        if (row.message.guestName == QLatin1String("Mia"))
            mias = row.message.id;
    }
    tab.toggleReply(mias);
    ASSERT_TRUE(tab.showReply(mias));
    const webservice::ApiResult<qint64> ban = QCoro::waitFor(m_client.createBan(
        QStringLiteral("device-mia1"), std::nullopt, QStringLiteral("spam"), QStringLiteral("temp"), 60));
    ASSERT_TRUE(ban);
    EXPECT_EQ(banned(), (QStringList {"Mia", "Flo"}));
    tab.setReplyText(mias, QStringLiteral("Gern!"));
    tab.sendReply(mias);
    EXPECT_FALSE(tab.isSending(mias));

    // The ban is lifted: the offer comes back once the service's list says so.
    ASSERT_TRUE(QCoro::waitFor(m_client.deleteBan(*ban)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banned() == QStringList {"Flo"}; }, jukora::test::kGiveUpMs))
        << banned().join(u',').toStdString();
}

// The compact window's ban marks are of the list's own event: when the list
// becomes another event's, the marks read for the previous one go at once,
// and a read that was out while the list changed answers for the event the
// list is of by then (Flo is banned at the first event only, and writes in
// both).
TEST_F(ConsoleServiceTest, TheCompactWindowsBanMarksFollowTheListsEvent)
{
    const QString second = QStringLiteral("party-2");
    ASSERT_TRUE(m_service.createEvent(m_client, second, QStringLiteral("DJ Live"), QStringLiteral("Afterparty"),
                                      QStringLiteral("2580")));
    for (const QString &event : {QString::fromLatin1(kEventId), second}) {
        ASSERT_EQ(m_service
                      .guestPost(event, QStringLiteral("messages"),
                                 {{"content", "Hallo"},
                                  {"guestName", "Flo"},
                                  {"deviceId", "device-flo1"},
                                  {"sessionId", "session-device-flo1"}})
                      .status,
                  201);
    }
    ASSERT_TRUE(QCoro::waitFor(m_client.createBan(QStringLiteral("device-flo1"), QString::fromLatin1(kEventId),
                                                  QStringLiteral("spam"), QStringLiteral("permanent"), std::nullopt)));
    reload();
    CompactMessagesTab tab;
    m_rig.handTo(tab);
    tab.setClient(&m_client);
    const auto banned = [&] {
        QStringList names;
        for (const MessageRowsModel::Row &row : tab.rows()->rows()) {
            if (row.guestBanned)
                names << row.message.guestName + QLatin1Char('@') + tab.messages()->listEventId();
        }
        return names;
    };
    const QStringList floAtFirst {QStringLiteral("Flo@") + QString::fromLatin1(kEventId)};
    ASSERT_TRUE(QTest::qWaitFor([&] { return banned() == floAtFirst; }, jukora::test::kGiveUpMs));

    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.holdMatching("GET /api/moderation/bans");
    const auto bansRead = [&] { return m_service.journalOf("GET", QStringLiteral("/api/moderation/bans")).size(); };
    const qsizetype readsBefore = bansRead();

    // Ben writes at the first event: a read of the bans goes out for its list.
    ASSERT_EQ(m_service
                  .guestPost(QString::fromLatin1(kEventId), QStringLiteral("messages"),
                             {{"content", "Hi"},
                              {"guestName", "Ben"},
                              {"deviceId", "device-ben1"},
                              {"sessionId", "session-device-ben1"}})
                  .status,
              201);
    reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(banned(), floAtFirst);

    // The list becomes the second event's while that read is out: the first
    // event's marks go with its list at once.
    m_settings.update([&](AppSettings &s) { s.activeEventId = second; });
    reload();
    ASSERT_EQ(tab.messages()->listEventId(), second);
    EXPECT_TRUE(banned().isEmpty()) << banned().join(u',').toStdString();

    // The read asked for the first event's list answers: it marks nobody in
    // the second's, where Flo is not banned. The next read is held again.
    relay.release();
    relay.holdMatching("GET /api/moderation/bans");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bansRead() >= readsBefore + 2; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(banned().isEmpty()) << banned().join(u',').toStdString();

    // Back at the first event the read marks Flo there again.
    m_settings.update([&](AppSettings &s) { s.activeEventId = QString::fromLatin1(kEventId); });
    reload();
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return banned() == floAtFirst; }, jukora::test::kGiveUpMs))
        << banned().join(u',').toStdString();
}

// A guest the service bans by itself for flooding loses the reply offer with
// the list the service sends along with the ban, though no message changed
// (the same list again); no other message or read is needed.
TEST_F(ConsoleServiceTest, AGuestBannedAutomaticallyIsOfferedNoReplyAtOnce)
{
    ModerationSettings moderation;
    moderation.messagesPerWindow = 2;
    ASSERT_TRUE(QCoro::waitFor(m_client.updateModerationSettings(moderation)));
    ASSERT_EQ(postMessage("Hallo!", "Flo", "device-flo1"), 201);
    ASSERT_EQ(postMessage("Hallo!!", "Flo", "device-flo1"), 201);
    ASSERT_EQ(postMessage("Spielst du Daft Punk?", "Mia", "device-mia1"), 201);
    reload();
    CompactMessagesTab tab;
    m_rig.handTo(tab);
    tab.setClient(&m_client);
    const auto bansRead = [&] { return m_service.journalOf("GET", QStringLiteral("/api/moderation/bans")).size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return bansRead() >= 1; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(bannedNames(tab).isEmpty());

    // Flo's third message is one too many: the service bans the device.
    ASSERT_EQ(postMessage("Hallo!!!", "Flo", "device-flo1"), 403);
    const QList<GuestMessage> before = m_rig.messageStore->messages();
    reload(); // the list the service sends with the ban
    ASSERT_EQ(m_rig.messageStore->messages(), before);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return bannedNames(tab) == QStringList {"Flo", "Flo"};
        },
        jukora::test::kGiveUpMs))
        << bannedNames(tab).join(u',').toStdString();
}

// A ban that comes while a read of the bans is out outlives that read's
// answer, which the service gave before the ban: the guest is not offered a
// reply again.
TEST_F(ConsoleServiceTest, ABanOutlivesTheBansReadThatWasOutWhenItCame)
{
    ASSERT_EQ(guestPost(QStringLiteral("messages"), {{"content", "Spielst du Daft Punk?"},
                                                     {"guestName", "Mia"},
                                                     {"deviceId", "device-mia1"},
                                                     {"sessionId", "session-device-mia1"}})
                  .status,
              201);
    reload();
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.holdMatching("GET /api/moderation/bans");

    // The tab opens: its read of the bans (none yet) is out, its answer held.
    CompactMessagesTab tab;
    m_rig.handTo(tab);
    tab.setClient(&m_client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    const qint64 mias = m_rig.messageStore->messages().first().id;

    // The DJ bans Mia meanwhile: the offer goes at once.
    ASSERT_TRUE(QCoro::waitFor(m_client.createBan(QStringLiteral("device-mia1"), QString::fromLatin1(kEventId),
                                                  QStringLiteral("spam"), QStringLiteral("permanent"), std::nullopt)));
    ASSERT_EQ(bannedNames(tab), QStringList {"Mia"});

    // The read from before the ban answers without it; the next read is held.
    relay.release();
    relay.holdMatching("GET /api/moderation/bans");
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(bannedNames(tab), QStringList {"Mia"});
    tab.toggleReply(mias);
    EXPECT_FALSE(tab.showReply(mias));
}

TEST_F(ConsoleServiceTest, SavedQRCodeDecodesToTheGuestPage)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    DashboardQRCard card;
    m_rig.handTo(card);
    ASSERT_TRUE(card.hasQRImage());
    QTemporaryDir dir;
    const QString path = dir.filePath(card.proposedFileName());
    EXPECT_EQ(card.proposedFileName(), QStringLiteral("Jukora-QR-Summer Party.png"));
    card.writeQRCodePNG(QUrl::fromLocalFile(path));
    ASSERT_FALSE(card.saveFailed()) << card.saveMessage().toStdString();

    QProcess decode;
    decode.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(decode.waitForFinished(jukora::test::kGiveUpMs));
    const QString decoded = QString::fromUtf8(decode.readAllStandardOutput()).trimmed();
    EXPECT_EQ(decoded, m_base + QStringLiteral("/party-1"));
    EXPECT_EQ(decoded, card.guestPageURL());
    const HttpReply page = m_service.call("GET", decoded);
    EXPECT_EQ(page.status, 200);

    // A phone's browser on that link: headless Chromium shows the event's guest page.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--virtual-time-budget=5000"),
                             QStringLiteral("--dump-dom"), decoded});
    // The service answers on this thread: keep the event loop running while the browser loads.
    ASSERT_TRUE(QTest::qWaitFor([&browser] { return browser.state() == QProcess::NotRunning; }, jukora::test::kGiveUpMs));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    EXPECT_TRUE(dom.contains(QStringLiteral("<h1 id=\"event-name\">Summer Party</h1>"))) << dom.left(2000).toStdString();
}

} // namespace
