// An evening at a venue across two network namespaces, which
// tests/console/venue-phone.sh makes before it starts this program in the
// first: jukora-service runs there in venue mode, as `scripts/run --venue`
// starts it; the console signs in over loopback and shows its guest link; a
// guest's phone in the second namespace, which reaches only the venue address,
// scans the dashboard's QR code, opens the page, finds the DJ's side closed,
// joins the live channel and requests a song, which appears in the console's
// request list. The phone is tests/node/venue-phone.mjs.
//
// The script hands over, in the environment: JUKORA_VENUE_SERVER (the
// service's loopback address), JUKORA_PUBLIC_URL (its venue address),
// JUKORA_PHONE (a command that runs its arguments in the phone's namespace),
// JUKORA_PHONE_SCRIPT and JUKORA_SERVICE_LOG (the service's output).

#include "console/DashboardQRCard.h"
#include "console/RequestsView.h"
#include "live/GuestPageQRCode.h"
#include "model/EventLinks.h"
#include "webservice/ServerTarget.h"

#include "ChildProcess.h"
#include "ScreenRig.h"
#include "StandInAppStoreTest.h"
#include "Waits.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::console;
using jukora::live::test::FakeDJManager;

namespace {

constexpr int kWaitMs = jukora::test::kGiveUpMs;
const QString kEventId = QStringLiteral("venue-night");
const QString kSong = QStringLiteral("Dancing in the Moonlight");
const QString kArtist = QStringLiteral("Toploader");
const QString kGuest = QStringLiteral("Phone Guest");

// The phone, with its output read line by line; it ends with the test
// (JUKORA_PHONE runs it in the phone's namespace in its own place).
class Phone {
public:
    Phone()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        jukora::test::endWithThisProcess(m_process);
    }
    ~Phone()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(jukora::test::kGiveUpMs);
        }
    }

    void start(const QString &command, const QStringList &arguments)
    {
        m_process.start(command, arguments);
    }

    // The next line the phone prints; empty when it ended first.
    QString nextLine()
    {
        const bool ready = QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kWaitMs);
        return ready && m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
    }
    void tell(const QByteArray &line) { m_process.write(line + '\n'); }

    bool finished()
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, kWaitMs)
            && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};

class VenuePhoneTest : public live::test::StandInAppStoreTest {
protected:
    void SetUp() override
    {
        m_server = qEnvironmentVariable("JUKORA_VENUE_SERVER");
        m_publicUrl = qEnvironmentVariable("JUKORA_PUBLIC_URL");
        m_phone = qEnvironmentVariable("JUKORA_PHONE");
        m_phoneScript = qEnvironmentVariable("JUKORA_PHONE_SCRIPT");
        m_serviceLog = qEnvironmentVariable("JUKORA_SERVICE_LOG");
        ASSERT_FALSE(m_server.isEmpty() || m_publicUrl.isEmpty() || m_phone.isEmpty() || m_phoneScript.isEmpty()
                     || m_serviceLog.isEmpty())
            << "tests/console/venue-phone.sh starts this test";

        // As the app starts with JUKORA_SERVER_URL and JUKORA_PUBLIC_URL.
        webservice::ServerTarget::setOverride(m_server);
        setGuestBaseUrl(m_server, m_publicUrl);
        m_settings.update([this](AppSettings &s) {
            s.developerModeEnabled = true;
            s.serverMode = ServerMode::dedicated;
            s.dedicatedServerURL = m_server;
            s.activeEventId = kEventId;
            s.djName = QStringLiteral("DJ Venue");
            s.djPin = QStringLiteral("2580");
        });
        m_client.setTokenSource(&m_auth);
    }

    void TearDown() override { setGuestBaseUrl(QString(), QString()); }

    // Signs the DJ in by e-mail code; the code comes from the service's
    // development route, on loopback.
    ::testing::AssertionResult signIn(const QString &email)
    {
        if (!QCoro::waitFor(m_auth.sendOTP(email)))
            return ::testing::AssertionFailure() << "no code was sent";
        const auto code = m_service.call("GET", m_server + QStringLiteral("/api/dev/otp?email=")
                                                    + QString::fromLatin1(QUrl::toPercentEncoding(email)));
        QCoro::waitFor(m_auth.verifyOTP(email, code.json.value(QStringLiteral("code")).toString()));
        if (m_auth.state() != webservice::AuthStore::State::Authenticated)
            return ::testing::AssertionFailure() << "not signed in: " << m_auth.errorMessage().value_or(QString()).toStdString();
        return ::testing::AssertionSuccess();
    }

    QByteArray serviceLog() const
    {
        QFile file(m_serviceLog);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool showsSong(const RequestsView &view)
    {
        for (const RequestRowFields &row : view.rows()->rows()) {
            if (row.request.title == kSong && row.request.artist == kArtist && row.request.guestName == kGuest)
                return true;
        }
        return false;
    }

    QString m_server;
    QString m_publicUrl;
    QString m_phone;
    QString m_phoneScript;
    QString m_serviceLog;
    FakeDJManager m_dj;
};

TEST_F(VenuePhoneTest, APhoneOnTheVenueNetworkRequestsASongTheDJSees)
{
    ASSERT_TRUE(signIn(QStringLiteral("dj@venue.example")));
    ASSERT_TRUE(m_service.createEvent(m_client, kEventId, QStringLiteral("DJ Venue"), QStringLiteral("Venue Night")));
    SavedEvent saved;
    saved.id = kEventId;
    saved.eventName = QStringLiteral("Venue Night");
    saved.djName = QStringLiteral("DJ Venue");
    SavedEvent::saveAll({saved}, m_preferences.store());

    live::AppStore store(services(m_dj));
    QCoro::waitFor(store.session()->connectToEvent());
    ASSERT_TRUE(store.event());
    // The DJ's room is joined before the phone comes, so its arrival is seen.
    ASSERT_TRUE(QTest::qWaitFor([this] { return serviceLog().contains("DJ console joined event " + kEventId.toUtf8()); },
                                kWaitMs));

    // What the dashboard hands out: its link and its QR code; the event's QR
    // sheet links the DJ page on the same address.
    DashboardQRCard card;
    jukora::test::handOver(card, store);
    const QString link = card.guestPageURL();
    EXPECT_EQ(link, m_publicUrl + QStringLiteral("/") + kEventId);
    EXPECT_FALSE(card.linkIsLoopback());
    ASSERT_TRUE(card.hasQRImage());
    QTemporaryDir dir;
    const QString qrFile = dir.filePath(QStringLiteral("dashboard-qr.png"));
    card.writeQRCodePNG(QUrl::fromLocalFile(qrFile));
    ASSERT_TRUE(QFileInfo::exists(qrFile)) << card.saveMessage().toStdString();
    live::GuestPageQRCode sheet(DashboardQRCard::kPixelsPerModule);
    sheet.follow(store.session(), store.settingsStore());
    const QString djLink = sheet.eventLink(u"/dj/");
    EXPECT_EQ(sheet.guestLink(), link);

    RequestsView requests;
    jukora::test::handOver(requests, store);

    Phone phone;
    phone.start(m_phone, {QStringLiteral("node"), m_phoneScript, qrFile, link, djLink, kSong, kArtist, kGuest});
    ASSERT_EQ(phone.nextLine(), QStringLiteral(R"({"joined":true})")) << phone.errors().toStdString();
    // The phone on the page counts as the event's guest on the DJ's screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.guestCount() == 1; }, kWaitMs)) << store.guestCount();

    phone.tell("request");
    EXPECT_EQ(phone.nextLine(), QStringLiteral(R"({"requested":true})")) << phone.errors().toStdString();
    EXPECT_TRUE(phone.finished()) << phone.errors().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsSong(requests); }, kWaitMs));
    ASSERT_EQ(store.requestStore()->requests().size(), 1);
    EXPECT_EQ(store.requestStore()->requests().first().title, kSong);
}

} // namespace
