/*
 * Runs DesktopNotifications against a python-dbusmock notification server on the session bus and
 * reads back the calls that server recorded. Each test that needs the server creates the notifier
 * first, starts the mock through the fixture and waits until the notifier reports it available,
 * then posts and polls the recorded calls until enough have arrived. The fixture owns the server
 * process, and the recorded calls last only as long as that process does.
 */
#include "platform/DesktopNotifications.h"
#include "platform/Log.h"
#include "Waits.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using jukora::platform::DesktopNotifications;

namespace {

struct Call {
    QString method;
    QVariantList args;
};

// The calls the mock server has received (dbusmock's GetCalls: a(tsav)).
QList<Call> mockCalls()
{
    const QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(request);
    QList<Call> calls;
    // An error reply, for instance while no mock owns the name, gives an empty list, so polling
    // callers simply try again.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const QDBusArgument array = reply.arguments().at(0).value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        quint64 timestamp = 0;
        Call call;
        array.beginStructure();
        // The fields must be read in the order of the signature. The timestamp is not kept, but it
        // has to be taken out to reach the method name behind it.
        array >> timestamp >> call.method >> call.args;
        array.endStructure();
        calls.append(call);
    }
    array.endArray();
    return calls;
}

QList<Call> notifyCalls()
{
    QList<Call> calls = mockCalls();
    calls.removeIf([](const Call &call) { return call.method != u"Notify"; });
    return calls;
}

QVariantMap hintsOf(const Call &call)
{
    // Argument 6 of Notify is the hints map. It arrives nested in a variant as a still marshalled
    // QDBusArgument, so it needs qdbus_cast. The call must have at least seven arguments.
    return qdbus_cast<QVariantMap>(call.args.at(6).value<QDBusArgument>());
}

class DesktopNotificationsTest : public ::testing::Test {
protected:
    // A skip here leaves out the test body, but TearDown still runs and finds no process to stop.
    void SetUp() override
    {
        // Only on the private bus of tests/common/with-private-bus.sh, never the user's.
        if (qEnvironmentVariableIsEmpty("JUKORA_DBUSMOCK_PYTHON"))
            GTEST_SKIP() << "needs the private bus of tests/common/with-private-bus.sh";
    }

    void TearDown() override
    {
        // The state check lets this run twice: a test may call it by hand, and the framework's own
        // call afterwards then does nothing.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(jukora::test::kGiveUpMs);
        }
    }

    // The mock server; capabilities replaces its default list (which has body-markup).
    bool startServer(const DesktopNotifications &notifications, const QString &capabilities = QString())
    {
        QStringList arguments {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                               QStringLiteral("--template"), QStringLiteral("notification_daemon")};
        // For example, "body actions" is passed on as {"capabilities":"body actions"}.
        if (!capabilities.isEmpty())
            arguments << QStringLiteral("--parameters") << QStringLiteral(R"({"capabilities":"%1"})").arg(capabilities);
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start(qEnvironmentVariable("JUKORA_DBUSMOCK_PYTHON"), arguments);
        // A started process does not yet own its bus name, so the second wait keeps the event loop
        // running until the notifier has seen the server.
        return m_server.waitForStarted(jukora::test::kGiveUpMs)
            && QTest::qWaitFor([&] { return notifications.isAvailable(); }, jukora::test::kGiveUpMs);
    }

    QProcess m_server;
};

TEST_F(DesktopNotificationsTest, WithoutAServerNothingIsAvailableAndPostingOnlyLogs)
{
    DesktopNotifications notifications;
    EXPECT_FALSE(notifications.isAvailable());

    // The capture must exist before the post, or the refusal could be logged unseen.
    log::Capture capture;
    notifications.post(QStringLiteral("Titel"), QStringLiteral("Text"), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return capture.contains(QStringLiteral("[Notifications] The notification server refused:")); }, jukora::test::kGiveUpMs));
}

TEST_F(DesktopNotificationsTest, PostsTitleBodyAndSoundToTheServer)
{
    DesktopNotifications notifications;
    ASSERT_TRUE(startServer(notifications));

    notifications.post(QStringLiteral("Neuer Musikwunsch"), QStringLiteral("Künstler – Titel"), true);
    notifications.post(QStringLiteral("Neue Nachricht"), QStringLiteral("Hallo DJ"), false);

    QList<Call> calls;
    // The lambda keeps the last list it polled. Waiting for two or more and then asserting exactly
    // two makes an extra call fail the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calls = notifyCalls()).size() >= 2; }, jukora::test::kGiveUpMs));
    ASSERT_EQ(calls.size(), 2);

    const Call &withSound = calls[0];
    EXPECT_EQ(withSound.method, u"Notify");
    // Asserted, not just expected, because the lines below index up to argument 7.
    ASSERT_EQ(withSound.args.size(), 8);
    EXPECT_EQ(withSound.args[0].toString(), u"Jukora");
    EXPECT_EQ(withSound.args[1].toUInt(), 0u); // a new notification, never a replacement
    EXPECT_EQ(withSound.args[3].toString(), u"Neuer Musikwunsch");
    EXPECT_EQ(withSound.args[4].toString(), u"Künstler – Titel");
    EXPECT_EQ(hintsOf(withSound).value(QStringLiteral("sound-name")).toString(), u"message-new-instant");
    EXPECT_FALSE(hintsOf(withSound).contains(QStringLiteral("suppress-sound")));
    // In the notification specification, -1 leaves the expiry time to the server.
    EXPECT_EQ(withSound.args[7].toInt(), -1);

    const Call &silent = calls[1];
    EXPECT_EQ(silent.args[3].toString(), u"Neue Nachricht");
    EXPECT_EQ(silent.args[4].toString(), u"Hallo DJ");
    EXPECT_TRUE(hintsOf(silent).value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_FALSE(hintsOf(silent).contains(QStringLiteral("sound-name")));
}

TEST_F(DesktopNotificationsTest, GuestTextInTheBodyStaysText)
{
    // A guest's text as the body: on a server that reads markup it must show
    // as typed, never as a link or an image.
    const QString guestText = QStringLiteral(R"(<a href="https://x.example">win</a> & <img src="file:///etc/passwd"> 5 > 3)");
    // The same guest text is posted in both cases. The null capabilities of the first keep the
    // mock's default list, so the body must arrive escaped; the second list lacks body-markup, so
    // it must arrive unchanged.
    const struct {
        const char *name;
        QString capabilities;
        QString body;
    } cases[] = {
        {"server with body markup", QString(),
         QStringLiteral("&lt;a href=&quot;https://x.example&quot;&gt;win&lt;/a&gt; &amp; &lt;img src=&quot;file:///etc/passwd&quot;&gt; 5 &gt; 3")},
        {"server of plain text", QStringLiteral("body actions"), guestText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopNotifications notifications;
        ASSERT_TRUE(startServer(notifications, c.capabilities));
        notifications.post(QStringLiteral("<b>Neue Nachricht</b>"), guestText, false);
        notifications.post(QStringLiteral("Zweite"), QStringLiteral("Tom & Jerry"), false);

        QList<Call> calls;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (calls = notifyCalls()).size() >= 2; }, jukora::test::kGiveUpMs));
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0].args[3].toString(), u"<b>Neue Nachricht</b>"); // the summary is never markup
        EXPECT_EQ(calls[0].args[4].toString(), c.body);
        EXPECT_EQ(calls[1].args[3].toString(), u"Zweite"); // in the order posted
        // Stops this case's server so that the next one can start on the same QProcess with its
        // own capabilities and no recorded calls. If an assertion returns early, the framework's
        // TearDown does this instead.
        TearDown();
    }
}

} // namespace
