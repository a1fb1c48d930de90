// The events screen against the stand-in web service, started in-process on a
// free loopback port, with the service's request journal read back.

#include "EventsFakes.h"
#include "HoldingRelay.h"

#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "webservice/ServerTarget.h"

#include "StandInLiveObjectsTest.h"
#include "Waits.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::events;
using namespace jukora::events::test;

namespace {

QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Runs a program with the input on stdin; its trimmed standard output, or
// nothing when it could not run.
std::optional<QString> runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(jukora::test::kGiveUpMs))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(jukora::test::kGiveUpMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class EventsServiceTest : public live::test::StandInLiveObjectsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startService(true, [](AppSettings &s) {
            s.djName = QStringLiteral("DJ Settings");
            s.djPin = QStringLiteral("2580");
        }));

        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));

        DJProfileEntry profile;
        profile.profileName = QStringLiteral("DJ Profile");
        profile.djPin = QStringLiteral("7777");
        const auto created = QCoro::waitFor(m_client.createProfile(profile));
        ASSERT_TRUE(created.ok());
        m_profileId = created->id;

        makeObjects();
        m_actions = std::make_unique<EventActions>(*m_rig.session, *m_rig.roster, *m_rig.deck, *m_rig.settings);
        m_view = std::make_unique<EventManagementView>();
        m_rig.handTo(*m_view);
        m_view->setActions(m_actions.get());
        m_view->setApi(&m_api);
        m_service.service().journal().clear();
    }

    // Until what the DJ started has ended: a switch the view shows, or a
    // create or copy that runs in the actions (the view shows no busy flag
    // for those).
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->isConnecting() && !m_actions->isRunning(); },
                                    jukora::test::kGiveUpMs));
    }

    qint64 m_profileId = 0;
    APIClientEventManagement m_api {m_client};
    std::unique_ptr<EventActions> m_actions;
    std::unique_ptr<EventManagementView> m_view;
};

TEST_F(EventsServiceTest, CreateCopySwitchAndShowTheGuestLink)
{
    EventManagementView &view = *m_view;

    // Create from the profile, with a start time and a banner.
    QCoro::waitFor(view.prepareNewEvent());
    ASSERT_TRUE(view.showNewEventSheet());
    EXPECT_EQ(view.newForm()->selectedProfileId(), std::optional<qint64>(m_profileId));
    view.newForm()->setEventName(QStringLiteral("Summer Party"));
    view.newForm()->setStartsAtEnabled(true);
    view.newForm()->setStartsAt(QDateTime(QDate(2030, 5, 1), QTime(22, 0), QTimeZone("Europe/Berlin")));
    QImage banner(4, 2, QImage::Format_RGB32);
    banner.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        banner.save(&buffer, "PNG");
    }
    view.newForm()->setBannerData(png);
    view.confirmCreate();
    waitIdle();
    ASSERT_TRUE(view.errorMessage().isEmpty()) << view.errorMessage().toStdString();
    const QString created = m_settings.current().activeEventId;
    ASSERT_FALSE(created.isEmpty());

    const auto posts = journal("POST", QStringLiteral("/api/events"));
    ASSERT_FALSE(posts.isEmpty());
    const RequestJournal::Entry create = posts.first();
    EXPECT_EQ(create.path, QStringLiteral("/api/events"));
    EXPECT_TRUE(create.hadAuthorization);
    const QJsonObject createBody = QJsonDocument::fromJson(create.body).object();
    EXPECT_EQ(sortedKeys(createBody), (QStringList {"djPin", "djProfileId", "eventName", "startsAt"}));
    EXPECT_EQ(createBody.value("startsAt").toString(), QStringLiteral("2030-05-01T20:00:00Z"));
    EXPECT_TRUE(createBody.value("djProfileId").isDouble());

    // The upload, read with Python's e-mail parser.
    const auto uploads = journal("POST", QStringLiteral("/upload"));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first().path, QStringLiteral("/api/events/%1/upload").arg(created));
    QByteArray contentType;
    for (const auto &h : uploads.first().headers) {
        if (h.first == "content-type")
            contentType = h.second;
    }
    EXPECT_TRUE(contentType.contains("boundary=Boundary-"));
    const QByteArray message = "Content-Type: " + contentType + "\r\n\r\n" + uploads.first().body;
    const char *script = R"(import sys, email
m = email.message_from_bytes(sys.stdin.buffer.read())
for p in m.get_payload():
    print(p.get_param('name', header='content-disposition'), p.get_filename(), p.get_content_type(), len(p.get_payload(decode=True)))
)";
    const auto parts = runTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)}, message);
    ASSERT_TRUE(parts) << "python3 did not read the upload";
    EXPECT_EQ(*parts, QStringLiteral("type None text/plain 6\nimage banner.png image/png %1").arg(png.size()));

    // Its preferences: the whole record, no library choice, no playlist.
    const auto patches = journal("PATCH", QStringLiteral("/api/events/%1/preferences").arg(created));
    ASSERT_FALSE(patches.isEmpty());
    const QJsonObject prefs = QJsonDocument::fromJson(patches.last().body).object();
    EXPECT_TRUE(prefs.contains("activePlaylistId") && prefs.value("activePlaylistId").isNull());
    EXPECT_FALSE(prefs.contains("activeLibraryId"));
    EXPECT_TRUE(prefs.value("bannerUrl").toString().contains(QStringLiteral("/uploads/")));

    // The service lists it with its start.
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.savedEvents().size() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(view.savedEvents().first().startsAt, std::optional<QString>(QStringLiteral("2030-05-01T20:00:00Z")));
    EXPECT_EQ(view.savedEvents().first().djName, QStringLiteral("DJ Profile"));

    // A copy of an event without preferences: the signed-in DJ's bearer (the
    // copy is the DJ's), the settings' DJ name and PIN.
    SavedEvent bare = view.savedEvents().first();
    bare.preferences.reset();
    m_service.service().journal().clear();
    view.beginCopy(bare);
    view.copyForm()->setEventName(QStringLiteral("Winter Party"));
    view.confirmCopy();
    waitIdle();
    ASSERT_TRUE(view.errorMessage().isEmpty()) << view.errorMessage().toStdString();
    const RequestJournal::Entry copyPost = journal("POST", QStringLiteral("/api/events")).first();
    EXPECT_TRUE(copyPost.hadAuthorization);
    EXPECT_EQ(sortedKeys(QJsonDocument::fromJson(copyPost.body).object()), (QStringList {"djName", "djPin", "eventName"}));
    const QList<SavedEvent> all = SavedEvent::loadAll();
    const auto copyIt = std::find_if(all.begin(), all.end(), [](const SavedEvent &e) { return e.eventName == QLatin1String("Winter Party"); });
    ASSERT_NE(copyIt, all.end());
    const SavedEvent copy = *copyIt;
    EXPECT_FALSE(copy.preferences.has_value());
    // The service makes a new event live: the copy is taken offline at once,
    // the created event stays the live one.
    const auto copySwitches = journal("PATCH", QStringLiteral("/api/events/%1/active").arg(copy.id));
    ASSERT_EQ(copySwitches.size(), 1);
    EXPECT_EQ(QString::fromUtf8(copySwitches.first().body), QStringLiteral("{\"active\":false}"));
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/api/events/%1/active").arg(created)).isEmpty());
    EXPECT_EQ(m_settings.current().activeEventId, created);

    // The copy has no stored preferences: vote-only asks the service first and keeps its values.
    {
        const QByteArray body = QJsonDocument(QJsonObject {{"maxRequestsPerGuest", 9}, {"bannerUrl", "http://example/b.png"}})
                                    .toJson(QJsonDocument::Compact);
        ASSERT_TRUE(QCoro::waitFor(m_client.authorizedPatch(QStringLiteral("/api/events/%1/preferences").arg(copy.id), body)).ok());
    }
    m_service.service().journal().clear();
    QCoro::waitFor(view.setVoteOnly(copy, true));
    ASSERT_TRUE(view.errorMessage().isEmpty()) << view.errorMessage().toStdString();
    QStringList order;
    for (const RequestJournal::Entry &e : m_service.service().journal().entries()) {
        if (e.path.contains(copy.id))
            order << QString::fromLatin1(e.method) + QLatin1Char(' ') + e.path;
    }
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order[0], QStringLiteral("GET /api/events/%1/preferences").arg(copy.id));
    EXPECT_EQ(order[1], QStringLiteral("PATCH /api/events/%1/preferences").arg(copy.id));
    const QJsonObject service = m_service.call("GET", QStringLiteral("/api/events/%1/preferences").arg(copy.id))
                                    .json.value("preferences")
                                    .toObject();
    EXPECT_EQ(service.value("maxRequestsPerGuest").toInt(), 9);
    EXPECT_EQ(service.value("bannerUrl").toString(), QStringLiteral("http://example/b.png"));
    EXPECT_TRUE(service.value("voteOnlyMode").toBool());

    // Going online with the copy while the created event is live asks
    // first; taken online, the created event goes off first, then the copy on.
    m_service.service().journal().clear();
    view.startGoOnline(copy);
    ASSERT_TRUE(view.takeOver()->shown());
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/active")).isEmpty());
    view.goOnlineAnyway();
    waitIdle();
    QStringList switches;
    for (const RequestJournal::Entry &e : journal("PATCH", QStringLiteral("/active")))
        switches << e.path + QLatin1Char(' ') + QString::fromUtf8(e.body);
    ASSERT_GE(switches.size(), 2);
    EXPECT_EQ(switches[0], QStringLiteral("/api/events/%1/active {\"active\":false}").arg(created));
    EXPECT_EQ(switches[1], QStringLiteral("/api/events/%1/active {\"active\":true}").arg(copy.id));
    EXPECT_EQ(m_settings.current().activeEventId, copy.id);

    // The guest link's QR code, saved and read back.
    view.qrCode()->show(copy);
    EXPECT_EQ(view.qrCode()->link(), m_base + QLatin1Char('/') + copy.id);
    QTemporaryDir dir;
    const QString file = dir.filePath(view.qrCode()->suggestedFileName());
    ASSERT_TRUE(view.qrCode()->save(file)) << view.qrCode()->error().toStdString();
    const QImage saved(file);
    EXPECT_EQ(saved.width() % 10, 0);
    EXPECT_EQ(saved.width(), saved.height());
    // Independent readers of the saved file (zbar-tools, imagemagick: scripts/install-deps).
    const auto decoded = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    ASSERT_TRUE(decoded) << "zbarimg did not read the saved image";
    EXPECT_EQ(*decoded, view.qrCode()->link());
    const auto size = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), file});
    ASSERT_TRUE(size) << "identify did not read the saved image";
    EXPECT_EQ(*size, QStringLiteral("%1 %1").arg(saved.width()));
    // The guest page answers at the link.
    EXPECT_EQ(m_service.call("GET", view.qrCode()->link()).status, 200);
}

TEST_F(EventsServiceTest, TheServiceChecksTheProfileForm)
{
    auto post = [this](QJsonObject body) {
        return QCoro::waitFor(m_client.authorizedPost(QStringLiteral("/api/events"), QJsonDocument(body).toJson()));
    };
    // Another DJ's (or no) profile, a loose start time, a DJ name beside the profile.
    const auto unknown = post({{"eventName", "X"}, {"djPin", "1"}, {"djProfileId", 99999}});
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.failure().is(webservice::APIError::Kind::NotFound) || unknown.failure().logText().contains("not found"));
    EXPECT_FALSE(post({{"eventName", "X"}, {"djPin", "1"}, {"djProfileId", m_profileId}, {"startsAt", "2030-05-01"}}).ok());
    EXPECT_FALSE(post({{"eventName", "X"}, {"djPin", "1"}, {"djProfileId", m_profileId}, {"startsAt", "2030-05-01T20:00:00.5Z"}}).ok());
    EXPECT_FALSE(post({{"eventName", "X"}, {"djPin", "1"}, {"djProfileId", m_profileId}, {"djName", "Other"}}).ok());
    const auto good = post({{"eventName", "X"}, {"djPin", "1"}, {"djProfileId", m_profileId}, {"startsAt", "2030-05-01T22:00:00+02:00"}});
    ASSERT_TRUE(good.ok());
    const QString id = QJsonDocument::fromJson(*good).object().value("id").toString();
    EXPECT_EQ(QJsonDocument::fromJson(*good).object().value("djName").toString(), QStringLiteral("DJ Profile"));

    // A whole-record PATCH without a start removes it.
    const auto listed = [this, &id]() {
        const auto events = QCoro::waitFor(m_client.fetchEvents());
        for (const DJOwnedEvent &e : *events) {
            if (e.id == id)
                return e;
        }
        return DJOwnedEvent();
    };
    EXPECT_EQ(listed().startsAt, std::optional<QString>(QStringLiteral("2030-05-01T22:00:00+02:00")));
    EventPreferences p;
    p.eventName = QStringLiteral("X");
    p.djName = QStringLiteral("DJ Profile");
    ASSERT_TRUE(QCoro::waitFor(m_client.updateTemplatePreferences(p, id)).ok());
    EXPECT_FALSE(listed().startsAt.has_value());
}

} // namespace

// Through a relay that forwards the active event's online call (then its
// offline call) and closes the connection before the answer: the service
// acts once, the screen says the outcome is unsure until the event list read
// right after tells, then says what that list says, and so does the record
// the sidebar shows.
TEST_F(EventsServiceTest, ALostAnswerToTheActiveEventsOwnCallShowsWhatTheListSays)
{
    EventManagementView &view = *m_view;
    const auto created = QCoro::waitFor(m_events.createEvent(
        QStringLiteral("DJ Settings"), QStringLiteral("Herbstball"), QStringLiteral("2580"), std::nullopt));
    ASSERT_TRUE(created.ok());
    const QString id = created->id;
    ASSERT_TRUE(QCoro::waitFor(m_events.setEventActive(id, false)).ok());
    m_rig.settings->update([&id](AppSettings &s) { s.activeEventId = id; });
    QCoro::waitFor(m_rig.roster->refresh());
    QCoro::waitFor(m_rig.session->connectToEvent());
    ASSERT_TRUE(m_rig.session->event().has_value());
    ASSERT_FALSE(m_rig.session->event()->isActive);
    const SavedEvent saved = *m_rig.roster->savedEvent(id);

    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    m_service.service().journal().clear();
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        relay.closeAfterForwarding("/active ");
        if (online)
            view.startGoOnline(saved);
        else
            view.startGoOffline(saved);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.successMessage().isEmpty(); }, jukora::test::kGiveUpMs))
            << view.errorMessage().toStdString();
        EXPECT_EQ(view.successMessage(),
                  localizedString(online ? QStringLiteral("event_now_online") : QStringLiteral("event_now_offline"))
                      .arg(QStringLiteral("Herbstball")));
        EXPECT_TRUE(view.errorMessage().isEmpty());
        EXPECT_EQ(m_rig.session->event()->isActive, online);
        EXPECT_EQ(view.rowFlags(saved).isOnline, online);
        EXPECT_TRUE(m_rig.roster->notice().isEmpty());
        EXPECT_EQ(journal("PATCH", QStringLiteral("/api/events/%1/active").arg(id)).size(), online ? 1 : 2)
            << "the call acted once";
    }
}
