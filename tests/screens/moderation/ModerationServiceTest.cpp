// The moderation screen and the add-ban sheet against the stand-in web
// service, and the service's moderation rules the screens rely on.

#include "HoldingRelay.h"
#include "ManualScheduler.h"
#include "MessagesFixture.h"
#include "live/ActionGuard.h"

#include "messages/BannedGuestRequests.h"
#include "messages/MessagesView.h"
#include "moderation/AddBanSheet.h"
#include "moderation/ModerationView.h"
#include "webservice/ServerTarget.h"
#include "Waits.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace jukora;
using namespace jukora::moderation;
using namespace jukora::messages::test;

class ModerationServiceTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_view = std::make_unique<ModerationView>();
        m_view->setClient(&m_client);
        m_view->setMessageStore(&messageStore());
        m_view->setSettingsStore(&settingsStore());
    }

    QStringList keysOfBan(int index) const
    {
        QStringList keys = bodyOf(journal("POST", QStringLiteral("/api/moderation/bans")).at(index)).keys();
        keys.sort();
        return keys;
    }

    std::unique_ptr<ModerationView> m_view;
};


TEST_F(ModerationServiceTest, LoadsLiftsAndSavesSettings)
{
    QCoro::waitFor(m_client.createBan(QStringLiteral("device-one-1"), eventId(), QStringLiteral("spam"),
                                      QStringLiteral("temp"), 60));
    QCoro::waitFor(m_client.createBan(QStringLiteral("device-two-2"), std::nullopt, QString(), QStringLiteral("permanent"),
                                      std::nullopt));
    QCoro::waitFor(m_view->loadAll());
    EXPECT_FALSE(m_view->isLoading());
    ASSERT_EQ(m_view->bans().size(), 2);
    EXPECT_TRUE(m_view->settingsLoaded());
    EXPECT_TRUE(m_view->canSaveSettings());

    QCoro::waitFor(m_view->deleteBan(m_view->bans().first()));
    EXPECT_EQ(m_view->bans().size(), 1);
    EXPECT_EQ(m_view->banRows()->count(), 1);

    m_view->setNewBlockword(QStringLiteral("Troll"));
    m_view->addBlockword();
    m_view->step(0, -12); // 15 → 3 messages
    QCoro::waitFor(m_view->saveModerationSettings());
    const QJsonObject sent = bodyOf(journal("PATCH", QStringLiteral("/api/moderation/settings")).last());
    EXPECT_EQ(sent.value("messagesPerWindow").toInt(), 3);
    EXPECT_EQ(sent.value("requestsPerWindow").toInt(), 20);
    EXPECT_EQ(sent.value("nameBlocklist").toArray().first().toString(), QStringLiteral("Troll"));
    EXPECT_TRUE(m_view->errorMessage().isEmpty());
}

TEST_F(ModerationServiceTest, NoSaveAfterAFailedLoadAndTheErrorShowsOnEveryTab)
{
    // A saved block list on the service that a save of the defaults would wipe.
    ModerationSettings stored = ModerationSettings::defaults();
    stored.nameBlocklist = {QStringLiteral("Troll")};
    ASSERT_TRUE(QCoro::waitFor(m_client.updateModerationSettings(stored)).ok());
    m_app.tokens.bearer = QStringLiteral("not-a-token");
    QCoro::waitFor(m_view->loadAll());
    EXPECT_FALSE(m_view->settingsLoaded());
    EXPECT_FALSE(m_view->canSaveSettings());
    EXPECT_FALSE(m_view->errorMessage().isEmpty()); // the failed ban load, on the ban tab too
    m_service.service().journal().clear();
    QCoro::waitFor(m_view->saveModerationSettings());
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/api/moderation/settings")).isEmpty());

    m_app.tokens.bearer = m_token;
    QCoro::waitFor(m_view->loadAll());
    EXPECT_TRUE(m_view->canSaveSettings());
    EXPECT_EQ(m_view->nameBlocklist(), QStringList({QStringLiteral("Troll")}));
}

// A ban from the device list names the list's event. Once another event (or
// none) is active the list is of the previous one: its ban is refused with the
// short line and sends nothing, and the active event's list takes its place.
TEST_F(ModerationServiceTest, ADeviceBanNamesTheListsEventAndIsRefusedAfterASwitch)
{
    const QString other = QStringLiteral("evt-moderation-2");
    ASSERT_EQ(m_service.createEvent(m_token, other, QStringLiteral("DJ Test"), QStringLiteral("Afterparty")).status,
              201);
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hi"));
    ASSERT_EQ(m_service
                  .guestPost(other, QStringLiteral("requests"),
                             {{"deviceId", "device-ben-02"},
                              {"sessionId", "s-ben-02"},
                              {"guestName", "Ben"},
                              {"title", "Song B"},
                              {"artist", "X"}})
                  .status,
              201);
    m_view->setSelectedTab(int(ModerationView::Tab::devices));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->devices().size() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(m_view->devicesEventId(), eventId());
    const GuestDevice anna = m_view->devices().first();

    // The DJ switches to no event before pressing the row's button.
    m_service.service().journal().clear();
    m_app.settings->update([](AppSettings &s) { s.activeEventId.clear(); });
    m_view->askBanDeviceAt(0);
    EXPECT_FALSE(m_view->showBanConfirm());
    EXPECT_EQ(m_view->errorMessage(), live::listOfAnotherEventText());
    QCoro::waitFor(m_view->banDevice(anna));
    EXPECT_EQ(m_view->errorMessage(), live::listOfAnotherEventText());
    EXPECT_TRUE(journal("POST", QStringLiteral("/api/moderation/bans")).isEmpty());
    EXPECT_TRUE(m_view->notice().isEmpty());

    // Back at the list's event: the ban goes out, naming it.
    m_app.settings->update([this](AppSettings &s) { s.activeEventId = eventId(); });
    m_view->askBanDeviceAt(0);
    ASSERT_TRUE(m_view->showBanConfirm());
    m_view->confirmBan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journal("POST", QStringLiteral("/api/moderation/bans")).isEmpty(); },
                                jukora::test::kGiveUpMs));
    const QJsonObject sent = bodyOf(journal("POST", QStringLiteral("/api/moderation/bans")).last());
    EXPECT_EQ(sent.value("eventId").toString(), eventId());
    EXPECT_EQ(sent.value("deviceId").toString(), anna.deviceId);
    EXPECT_EQ(sent.value("banType").toString(), QStringLiteral("permanent"));
    EXPECT_EQ(sent.value("reason").toString(), QStringLiteral("Manuell gesperrt"));
    EXPECT_FALSE(sent.contains("durationMinutes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->bans().size() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(m_view->errorMessage().isEmpty()) << m_view->errorMessage().toStdString();

    // Another change of the settings reads nothing again; nor does a switch
    // while another tab shows (the device tab reads its list when chosen).
    const auto guestLoads = [&] { return journal("GET", QStringLiteral("/moderation/guests")).size(); };
    // (after the ban's own read of its event's list)
    ASSERT_TRUE(QTest::qWaitFor([&] { return guestLoads() == 1; }, jukora::test::kGiveUpMs));
    const qsizetype loadsBefore = guestLoads();
    m_app.settings->update([](AppSettings &s) { s.pollIntervalSecs += 1; });
    m_view->setSelectedTab(int(ModerationView::Tab::bans));
    m_app.settings->update([&other](AppSettings &s) { s.activeEventId = other; });
    QTest::qWait(300); // a read would have reached the in-process service by now
    EXPECT_EQ(guestLoads(), loadsBefore);
    EXPECT_EQ(m_view->devicesEventId(), eventId());
    m_app.settings->update([this](AppSettings &s) { s.activeEventId = eventId(); });
    m_view->setSelectedTab(int(ModerationView::Tab::devices));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guestLoads() == loadsBefore + 1; }, jukora::test::kGiveUpMs));

    // A switch to another event brings that event's list.
    m_app.settings->update([&other](AppSettings &s) { s.activeEventId = other; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->devicesEventId() == other; }, jukora::test::kGiveUpMs));
    ASSERT_EQ(m_view->devices().size(), 1);
    EXPECT_EQ(m_view->devices().first().deviceId, QStringLiteral("device-ben-02"));
}

// The ban's reason is stored as its kind, the same in either language, and
// the list words it in the language of the moment, also after a switch.
TEST_F(ModerationServiceTest, AManualBansReasonIsStoredAsItsKindAndReadInTheLanguageOfTheMoment)
{
    m_app.settings->update([](AppSettings &s) { s.language = QStringLiteral("en"); });
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hi"));
    m_view->setSelectedTab(int(ModerationView::Tab::devices));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->devices().size() == 1; }, jukora::test::kGiveUpMs));
    QCoro::waitFor(m_view->banDevice(m_view->devices().first()));
    const QJsonObject sent = bodyOf(journal("POST", QStringLiteral("/api/moderation/bans")).last());
    EXPECT_EQ(sent.value("reason").toString(), QStringLiteral("Manuell gesperrt"));
    ASSERT_EQ(m_view->banRows()->count(), 1);
    const auto shownReason = [this] {
        return m_view->banRows()->data(m_view->banRows()->index(0), BanListModel::ReasonRole).toString();
    };
    EXPECT_EQ(shownReason(), QStringLiteral("Banned manually"));
    m_app.settings->update([](AppSettings &s) { s.language = QStringLiteral("de"); });
    EXPECT_EQ(shownReason(), QStringLiteral("Manuell gesperrt"));
    m_app.settings->update([](AppSettings &s) { s.language = QStringLiteral("en"); });
    EXPECT_EQ(shownReason(), QStringLiteral("Banned manually"));
}

// A ban from the device list asks first, names the guest in the ban list
// (the name the guest used, the device only below it), confirms, and
// declines the banned guest's open requests in one step.
TEST_F(ModerationServiceTest, DeviceBanAsksNamesTheGuestAndDeclinesTheOpenRequests)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hi"));
    for (const auto &[device, title] : {std::pair {"device-anna-1", "Song A"}, std::pair {"device-ben-2", "Song B"}}) {
        const auto made = m_service.guestPost(eventId(), QStringLiteral("requests"),
                                              {{"deviceId", device}, {"sessionId", QStringLiteral("s-") + device},
                                               {"guestName", device == std::string_view("device-ben-2") ? "Ben" : "Anna"},
                                               {"title", title}, {"artist", "X"}});
        ASSERT_EQ(made.status, 201) << made.raw.toStdString();
    }
    m_view->setSelectedTab(int(ModerationView::Tab::devices));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->devices().size() == 2; }, jukora::test::kGiveUpMs));
    int anna = 0;
    while (m_view->devices().at(anna).deviceId != QStringLiteral("device-anna-1"))
        ++anna;

    m_view->askBanDeviceAt(anna);
    ASSERT_TRUE(m_view->showBanConfirm());
    EXPECT_TRUE(m_view->banConfirmTitle().contains(QStringLiteral("Anna")));
    EXPECT_TRUE(m_view->banConfirmMessage().contains(QStringLiteral("device-anna-1")));
    m_view->cancelBan();
    EXPECT_FALSE(m_view->showBanConfirm());
    EXPECT_TRUE(journal("POST", QStringLiteral("/api/moderation/bans")).isEmpty());

    m_view->askBanDeviceAt(anna);
    m_view->confirmBan();
    EXPECT_FALSE(m_view->showBanConfirm());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->bans().size() == 1 && !m_view->notice().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(m_view->notice(), messages::screenText(QStringLiteral("moderation_banned_notice")).arg(QStringLiteral("Anna")));
    EXPECT_EQ(m_view->bans().first().guestName, QStringLiteral("Anna"));
    const QModelIndex row = m_view->banRows()->index(0);
    EXPECT_EQ(row.data(BanListModel::GuestNameRole).toString(), QStringLiteral("Anna"));
    EXPECT_EQ(row.data(BanListModel::DeviceIdRole).toString(), QStringLiteral("device-anna-1\u2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->declineOffer() == messages::declineOfferText(1); }, jukora::test::kGiveUpMs));

    m_view->declineBannedRequests();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->isDeclining() && m_view->declineOffer().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(m_view->notice(), messages::declinedNoticeText(1));
    QStringList statuses;
    for (const QJsonValue &r : m_service.call("GET", QStringLiteral("/api/events/%1/requests").arg(eventId())).json
                                   .value("requests").toArray())
        statuses << r.toObject().value("title").toString() + QLatin1Char('=') + r.toObject().value("status").toString();
    EXPECT_EQ(statuses, (QStringList {QStringLiteral("Song A=declined"), QStringLiteral("Song B=pending")}));
}

TEST_F(ModerationServiceTest, AddBanSheetSendsTheFourKeySets)
{
    struct Case {
        const char *name;
        QString type;
        bool global;
        int hours;
        QStringList keys;
    };
    const QStringList base {"banType", "deviceId", "reason"};
    const Case cases[] = {
        {"temporary, this event", "temp", false, 168, base + QStringList {"durationMinutes", "eventId"}},
        {"temporary, global", "temp", true, 1, base + QStringList {"durationMinutes"}},
        {"permanent, this event", "permanent", false, 5, base + QStringList {"eventId"}},
        {"permanent, global", "permanent", true, 5, base},
    };
    int sentCount = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AddBanSheet sheet;
        sheet.setOwner(m_view.get());
        QSignalSpy closed(&sheet, &AddBanSheet::closeRequested);
        sheet.setDeviceId(QStringLiteral("  device-x-%1 ").arg(sentCount));
        sheet.setBanType(c.type);
        sheet.setDurationHours(c.hours);
        sheet.setScopeGlobal(c.global);
        sheet.submitBan();
        EXPECT_TRUE(sheet.isCreating());
        sheet.submitBan(); // a second press while it runs sends nothing
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, jukora::test::kGiveUpMs));
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(keysOfBan(sentCount), expected);
        const QJsonObject body = bodyOf(journal("POST", QStringLiteral("/api/moderation/bans")).at(sentCount));
        EXPECT_EQ(body.value("deviceId").toString(), QStringLiteral("device-x-%1").arg(sentCount));
        EXPECT_EQ(body.value("reason").toString(), QString());
        if (c.type == QLatin1String("temp")) {
            EXPECT_EQ(body.value("durationMinutes").toInt(), c.hours * 60);
        }
        ++sentCount;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->bans().size() == 4; }, jukora::test::kGiveUpMs));

    // Without an active event there is no "eventId" even when not global.
    m_app.settings->update([](AppSettings &s) { s.activeEventId.clear(); });
    AddBanSheet sheet;
    sheet.setOwner(m_view.get());
    sheet.setDeviceId(QStringLiteral("device-y"));
    sheet.submitBan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isCreating(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(keysOfBan(sentCount).contains(QStringLiteral("eventId")));
}

TEST_F(ModerationServiceTest, AFailedBanKeepsTheSheetOpenAndAClosedSheetStillReloads)
{
    auto sheet = std::make_unique<AddBanSheet>();
    sheet->setOwner(m_view.get());
    sheet->setDeviceId(QStringLiteral("device-late-1"));
    // A token the service refuses and no refresh token to renew it with.
    m_app.tokens.bearer = QStringLiteral("not-a-token");
    sheet->submitBan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isCreating(); }, jukora::test::kGiveUpMs));
    m_app.tokens.bearer = m_token;
    EXPECT_FALSE(sheet->error().isEmpty());
    EXPECT_EQ(sheet->deviceId(), QStringLiteral("device-late-1"));

    // Closed while its request runs: the request ends in the screen.
    sheet->submitBan();
    EXPECT_TRUE(sheet->error().isEmpty());
    sheet.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->bans().size() == 1; }, jukora::test::kGiveUpMs));
}

TEST_F(ModerationServiceTest, ServiceRulesTheScreensRelyOn)
{
    // Devices seen more than 24 hours ago are not listed.
    guestWrites(QStringLiteral("device-new-1"), QStringLiteral("session-new"), QStringLiteral("Neu"), QStringLiteral("Hi"));
    guestWrites(QStringLiteral("device-old-1"), QStringLiteral("session-old"), QStringLiteral("Alt"), QStringLiteral("Hi"));
    m_service.service().database().exec(QStringLiteral("UPDATE guest_devices SET last_seen = ? WHERE device_id = ?"),
                                        {QStringLiteral("2020-01-01T00:00:00Z"), QStringLiteral("device-old-1")});
    const auto devices = QCoro::waitFor(m_client.fetchGuestDevices(eventId()));
    ASSERT_TRUE(devices.ok());
    ASSERT_EQ(devices->size(), 1);
    EXPECT_EQ(devices->first().deviceId, QStringLiteral("device-new-1"));

    // The block list compares canonically and without case.
    ModerationSettings settings = ModerationSettings::defaults();
    settings.nameBlocklist = {QStringLiteral("Jose\u0301")};
    ASSERT_TRUE(QCoro::waitFor(m_client.updateModerationSettings(settings)).ok());
    struct Case {
        QString name;
        bool refused;
    };
    const Case cases[] = {{QStringLiteral("JOS\u00C9 fan"), true}, {QStringLiteral("jos\u00E9"), true},
                          {QStringLiteral("Jose"), false}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto reply = m_service.guestPost(eventId(), QStringLiteral("messages"),
                                               {{"deviceId", QStringLiteral("device-name-%1").arg(n)},
                                                {"sessionId", QStringLiteral("session-name-%1").arg(n)},
                                                {"guestName", c.name}, {"content", "Hi"}});
        ++n;
        EXPECT_EQ(reply.status, c.refused ? 400 : 201) << reply.raw.toStdString();
    }

    // With three messages per window, the fourth bans automatically.
    settings.nameBlocklist.clear();
    settings.messagesPerWindow = 3;
    ASSERT_TRUE(QCoro::waitFor(m_client.updateModerationSettings(settings)).ok());
    for (int i = 0; i < 3; ++i)
        guestWrites(QStringLiteral("device-flood-1"), QStringLiteral("session-flood"), QString(), QStringLiteral("spam"));
    const auto fourth = m_service.guestPost(eventId(), QStringLiteral("messages"),
                                            {{"deviceId", "device-flood-1"}, {"sessionId", "session-flood"}, {"content", "spam"}});
    EXPECT_EQ(fourth.status, 403);
    QCoro::waitFor(m_view->loadBans());
    ASSERT_EQ(m_view->bans().size(), 1);
    EXPECT_EQ(m_view->bans().first().createdBy, QStringLiteral("auto"));
}

// A ban whose answer waits while the DJ closes the sheet and opens it again:
// the ban is made and listed, and the sheet opened afresh stays open with
// what is typed in it.
TEST_F(ModerationServiceTest, ALateBanLeavesASheetOpenedAgainAlone)
{
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    m_view->setShowAddBanSheet(true);
    auto first = std::make_unique<AddBanSheet>();
    first->setOwner(m_view.get());
    first->setDeviceId(QStringLiteral("device-late-1"));
    relay.holdMatching("/api/moderation/bans ");
    first->submitBan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    m_view->setShowAddBanSheet(false);
    first.reset();
    m_view->setShowAddBanSheet(true);
    AddBanSheet again;
    again.setOwner(m_view.get());
    again.setDeviceId(QStringLiteral("device-next-2"));
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->bans().size() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(m_view->showAddBanSheet());
    EXPECT_EQ(again.deviceId(), QStringLiteral("device-next-2"));
    EXPECT_FALSE(again.isCreating());
    ASSERT_EQ(journal("POST", QStringLiteral("/api/moderation/bans")).size(), 1);
    EXPECT_EQ(bodyOf(journal("POST", QStringLiteral("/api/moderation/bans")).first()).value("deviceId").toString(),
              QStringLiteral("device-late-1"));
}

// A ban whose answer comes after the DJ switched events: the device list is
// reloaded, and the guest's open requests offered for declining, at the
// ban's event. That event is no longer the active one, so the offer is
// refused when pressed: no request of either event changes.
TEST_F(ModerationServiceTest, ALateBanReloadsTheBansEventNotTheActiveOne)
{
    const QString other = QStringLiteral("evt-messages-2");
    ASSERT_EQ(m_service.createEvent(m_token, other, QStringLiteral("DJ Test"), QStringLiteral("Afterparty")).status, 201);
    ASSERT_EQ(m_service.call("PATCH", QStringLiteral("/api/events/%1/active").arg(other), {{"active", true}}, m_token).status / 100, 2);
    const QList<std::pair<QString, const char *>> requests {{eventId(), "Song A"}, {other, "Song B1"}, {other, "Song B2"}};
    for (const auto &[event, title] : requests) {
        const auto made = m_service.guestPost(event, QStringLiteral("requests"),
                                              {{"deviceId", "device-anna-1"}, {"sessionId", "session-anna"},
                                               {"guestName", "Anna"}, {"title", title}, {"artist", "X"}});
        ASSERT_EQ(made.status, 201) << made.raw.toStdString();
    }
    m_view->setSelectedTab(int(ModerationView::Tab::devices));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->devices().size() == 1; }, jukora::test::kGiveUpMs));
    const auto guestLoads = [&] { return journal("GET", QStringLiteral("/moderation/guests")); };
    ASSERT_EQ(guestLoads().size(), 1);

    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.holdMatching("POST /api/moderation/bans");
    m_view->askBanDeviceAt(0);
    m_view->confirmBan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    settingsStore().update([&other](AppSettings &s) { s.activeEventId = other; });
    relay.release();

    // The switch brings the active event's device list; the ban's reload
    // reads the ban's event and leaves the list shown alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guestLoads().size() == 3; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(guestLoads().at(1).path.contains(other)) << guestLoads().at(1).path.toStdString();
    EXPECT_TRUE(guestLoads().last().path.contains(eventId())) << guestLoads().last().path.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->bans().size() == 1 && !m_view->declineOffer().isEmpty(); },
                                jukora::test::kGiveUpMs));
    EXPECT_EQ(m_view->devicesEventId(), other);
    EXPECT_EQ(m_view->declineOffer(), messages::declineOfferText(1));

    m_view->declineBannedRequests();
    EXPECT_FALSE(m_view->isDeclining());
    EXPECT_TRUE(m_view->declineOffer().isEmpty());
    EXPECT_EQ(m_view->errorMessage(), live::listOfAnotherEventText());
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/requests/")).isEmpty());
    const auto statuses = [&](const QString &event) {
        QStringList out;
        for (const QJsonValue &r : m_service.call("GET", QStringLiteral("/api/events/%1/requests").arg(event)).json
                                       .value("requests").toArray())
            out << r.toObject().value("title").toString() + QLatin1Char('=') + r.toObject().value("status").toString();
        out.sort();
        return out;
    };
    EXPECT_EQ(statuses(eventId()), QStringList {QStringLiteral("Song A=pending")});
    EXPECT_EQ(statuses(other), (QStringList {QStringLiteral("Song B1=pending"), QStringLiteral("Song B2=pending")}));
}

// Two bans in two events: the first one's reload of its event's devices
// answers last. It replaces neither the device list shown (the second
// event's by then) nor the offer the second ban made: the offer declines
// the second guest's requests at the second event.
TEST_F(ModerationServiceTest, ALateBansReloadLeavesTheListAndOfferOfALaterBanAlone)
{
    const QString other = QStringLiteral("evt-messages-2");
    ASSERT_EQ(m_service.createEvent(m_token, other, QStringLiteral("DJ Test"), QStringLiteral("Afterparty")).status, 201);
    const QList<std::tuple<QString, const char *, const char *>> requests {
        {eventId(), "device-anna-1", "Song A1"}, {eventId(), "device-anna-1", "Song A2"}, {other, "device-ben-02", "Song B1"}};
    for (const auto &[event, device, title] : requests) {
        const auto made = m_service.guestPost(event, QStringLiteral("requests"),
                                              {{"deviceId", device}, {"sessionId", QStringLiteral("s-") + device},
                                               {"guestName", "Gast"}, {"title", title}, {"artist", "X"}});
        ASSERT_EQ(made.status, 201) << made.raw.toStdString();
    }
    m_view->setSelectedTab(int(ModerationView::Tab::devices));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->devices().size() == 1; }, jukora::test::kGiveUpMs));
    const GuestDevice anna = m_view->devices().first();

    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.holdMatching(QStringLiteral("/api/events/%1/moderation/guests").arg(eventId()).toLatin1());
    QCoro::Task<> late = m_view->banDevice(anna);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    ASSERT_EQ(m_view->declineOffer(), messages::declineOfferText(2));

    settingsStore().update([&other](AppSettings &s) { s.activeEventId = other; });
    QCoro::waitFor(m_view->loadDevices());
    ASSERT_EQ(m_view->devicesEventId(), other);
    ASSERT_EQ(m_view->devices().size(), 1);
    QCoro::waitFor(m_view->banDevice(m_view->devices().first()));
    ASSERT_EQ(m_view->declineOffer(), messages::declineOfferText(1));

    relay.release();
    QCoro::waitFor(std::move(late));
    EXPECT_EQ(m_view->devicesEventId(), other);
    ASSERT_EQ(m_view->devices().size(), 1);
    EXPECT_EQ(m_view->devices().first().deviceId, QStringLiteral("device-ben-02"));
    EXPECT_EQ(m_view->deviceRows()->count(), 1);
    EXPECT_EQ(m_view->declineOffer(), messages::declineOfferText(1));

    QCoro::waitFor(m_view->declineOpenRequests());
    EXPECT_TRUE(m_view->errorMessage().isEmpty()) << m_view->errorMessage().toStdString();
    const auto statuses = [&](const QString &event) {
        QStringList out;
        for (const QJsonValue &r : m_service.call("GET", QStringLiteral("/api/events/%1/requests").arg(event)).json
                                       .value("requests").toArray())
            out << r.toObject().value("title").toString() + QLatin1Char('=') + r.toObject().value("status").toString();
        out.sort();
        return out;
    };
    EXPECT_EQ(statuses(eventId()), (QStringList {QStringLiteral("Song A1=pending"), QStringLiteral("Song A2=pending")}));
    EXPECT_EQ(statuses(other), QStringList {QStringLiteral("Song B1=declined")});
}

// An unban shows what the service has: through a relay that forwards it and
// closes the connection unanswered it acts once and the reloaded list, which
// no longer has the ban, settles the unsure outcome; an unban of a ban lifted
// meanwhile (elsewhere, or by a copy) is done too. Neither says the ban is not
// on the service any more, and the guest leaves the list.
TEST_F(ModerationServiceTest, AnUnbanWhoseAnswerIsLostOrWhoseBanIsGoneLeavesTheList)
{
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "answer lost" : "ban gone");
        ASSERT_TRUE(
            QCoro::waitFor(m_client.createBan(QStringLiteral("device-gone-1"), eventId(), QStringLiteral("spam"),
                                              QStringLiteral("permanent"), std::nullopt))
                .ok());
        QCoro::waitFor(m_view->loadAll());
        ASSERT_EQ(m_view->bans().size(), 1);
        const GuestBan ban = m_view->bans().first();
        if (lost)
            relay.closeAfterForwarding("DELETE /api/moderation/bans/");
        else
            ASSERT_TRUE(QCoro::waitFor(m_client.deleteBan(ban.id)).ok());
        m_service.service().journal().clear();
        if (lost) {
            // Until the reloaded list comes, the line says the outcome is unsure.
            relay.holdMatching("GET /api/moderation/bans ");
            QCoro::Task<> unban = m_view->deleteBan(ban);
            ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
            EXPECT_EQ(m_view->errorMessage(), webservice::ApiFailure::unsureDescription());
            EXPECT_EQ(m_view->bans().size(), 1);
            relay.release();
            QCoro::waitFor(std::move(unban));
        } else {
            QCoro::waitFor(m_view->deleteBan(ban));
        }
        EXPECT_EQ(journal("DELETE", QStringLiteral("/api/moderation/bans/")).size(), 1);
        EXPECT_TRUE(m_view->bans().isEmpty());
        EXPECT_EQ(m_view->banRows()->count(), 0);
        EXPECT_EQ(m_view->errorMessage(), QString());
    }
}

// An unban whose answer is held (the service lifted the ban at once): its
// button rests and a second press sends nothing; out longer than
// kServerSlow the line says the outcome is unsure and the ban list is read,
// which no longer has the ban: the row goes and the line with it. The late
// answer changes nothing.
TEST_F(ModerationServiceTest, AnUnbanWhoseAnswerIsHeldIsSettledByTheBanList)
{
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    live::test::ManualScheduler clock;
    m_view->setScheduler(&clock);
    const auto dropView = qScopeGuard([&] { m_view.reset(); }); // before the clock goes
    ASSERT_TRUE(QCoro::waitFor(m_client.createBan(QStringLiteral("device-held-1"), eventId(), QStringLiteral("spam"),
                                                  QStringLiteral("permanent"), std::nullopt))
                    .ok());
    QCoro::waitFor(m_view->loadAll());
    ASSERT_EQ(m_view->bans().size(), 1);
    const GuestBan ban = m_view->bans().first();
    const auto lifting = [&] { return m_view->banRows()->index(0).data(BanListModel::LiftingRole).toBool(); };
    EXPECT_FALSE(lifting());
    m_service.service().journal().clear();

    relay.holdMatching("DELETE /api/moderation/bans/");
    QCoro::Task<> unban = m_view->deleteBan(ban);
    EXPECT_TRUE(lifting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    QCoro::waitFor(m_view->deleteBan(ban)); // pressed again: nothing goes out
    EXPECT_EQ(journal("DELETE", QStringLiteral("/api/moderation/bans/")).size(), 1);
    EXPECT_EQ(m_view->errorMessage(), QString());

    clock.advance(live::kServerSlow - std::chrono::milliseconds(1));
    EXPECT_EQ(m_view->errorMessage(), QString());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_view->errorMessage(), webservice::ApiFailure::unsureDescription());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->bans().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(m_view->banRows()->count(), 0);
    EXPECT_EQ(m_view->errorMessage(), QString());

    relay.release();
    QCoro::waitFor(std::move(unban));
    EXPECT_EQ(m_view->errorMessage(), QString());
    EXPECT_EQ(journal("DELETE", QStringLiteral("/api/moderation/bans/")).size(), 1);
    EXPECT_EQ(journal("GET", QStringLiteral("/api/moderation/bans")).size(), 1);
}
