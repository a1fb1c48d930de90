// The keychain backend against a Secret Service that refuses: a locked store
// whose unlock prompt is dismissed or fails, a search refused, no service at
// all. Each is a failed read, never "no item" (which would let the app forget
// or replace what the DJ has stored). Runs on the private bus of
// tests/common/with-private-bus.sh with the mock service of
// refusing_secret_service.py.

#include "ChildProcess.h"
#include "Waits.h"
#include "platform/QtKeychainBackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace jukora::platform {
// Readable failures: the outcome and the bytes.
void PrintTo(const SecretRead &read, std::ostream *out)
{
    static const char *const kNames[] = {"found", "notFound", "failed"};
    *out << kNames[int(read.outcome)] << " \"" << read.data.toStdString() << '"';
}
} // namespace jukora::platform

using namespace jukora;
using jukora::platform::QtKeychainBackend;
using jukora::platform::SecretRead;

namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.secrets");

bool serviceOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kServiceName);
}

// The mock Secret Service for as long as it lives, and never past the test.
class MockSecretService {
public:
    bool start(const QString &refusal)
    {
        test::endWithThisProcess(m_process);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice()); // dbusmock logs every call there
        m_process.start(qEnvironmentVariable("JUKORA_DBUSMOCK_PYTHON"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                         QStringLiteral("--template"), QStringLiteral(JUKORA_REFUSING_SECRET_SERVICE),
                         QStringLiteral("--parameters"), QStringLiteral(R"({"refusal": "%1"})").arg(refusal)});
        return m_process.waitForStarted(test::kGiveUpMs) && QTest::qWaitFor(serviceOnBus, test::kGiveUpMs);
    }
    ~MockSecretService()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(test::kGiveUpMs);
        EXPECT_TRUE(QTest::qWaitFor([] { return !serviceOnBus(); }, test::kGiveUpMs));
    }

private:
    QProcess m_process;
};

} // namespace

TEST(SecretServiceRefusal, ARefusedReadIsAFailureNotAMissingItem)
{
    // Only on the private bus, never the user's own keyring.
    if (qEnvironmentVariableIsEmpty("JUKORA_DBUSMOCK_PYTHON"))
        GTEST_SKIP() << "needs the private bus of tests/common/with-private-bus.sh";
    ASSERT_FALSE(serviceOnBus());

    const struct {
        const char *name;
        QString refusal; // empty: no Secret Service on the bus
        QString account;
        SecretRead expected;
    } cases[] = {
        {"no Secret Service", QString(), QStringLiteral("stored"), SecretRead::readFailed()},
        {"answers: the item", QStringLiteral("none"), QStringLiteral("stored"), SecretRead::foundData("s3cret")},
        {"answers: no such item", QStringLiteral("none"), QStringLiteral("other"), SecretRead::nothingStored()},
        {"locked, unlock prompt dismissed", QStringLiteral("dismissed"), QStringLiteral("stored"), SecretRead::readFailed()},
        {"locked, unlock refused", QStringLiteral("unlock-error"), QStringLiteral("stored"), SecretRead::readFailed()},
        {"search refused while locked", QStringLiteral("search-error"), QStringLiteral("stored"), SecretRead::readFailed()},
    };
    QtKeychainBackend backend;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MockSecretService service;
        if (!c.refusal.isEmpty()) {
            ASSERT_TRUE(service.start(c.refusal));
        }
        EXPECT_EQ(QCoro::waitFor(backend.readAsync(QStringLiteral("com.jukora.test"), c.account)), c.expected);
    }
}
