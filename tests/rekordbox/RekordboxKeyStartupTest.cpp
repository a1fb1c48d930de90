// The rekordbox key on its way from the keychain to the module as the
// application wires it (JukoraApp's key provider): at start-up the keychain
// may wait (an unlock prompt) while the library screens, the now-playing
// poll and the CDJ source already ask for the library, and the DJ may save a
// key in Settings before the keychain answered.
#include "RekordboxFixture.h"

#include "ManualScheduler.h"

#include "HeldSecretBackend.h"
#include "cdjlibrary/CDJLibraryManagerPorts.h"
#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "djsoftware/rekordbox/RekordboxErrors.h"
#include "djsoftware/rekordbox/RekordboxService.h"

#include <QCoreApplication>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace jukora;
using namespace jukora::djsoftware;
using namespace std::chrono_literals;

namespace {

const QString kKeychainServiceName = QStringLiteral("com.jukora.app");
const QString kKeyAccountName = QString::fromLatin1(RekordboxService::kDatabaseKeyAccount);

QCoro::Task<platform::SecretText> keyFromKeychain(platform::SecretBackend *keychain)
{
    const platform::SecretRead stored = co_await keychain->readAsync(kKeychainServiceName, kKeyAccountName);
    if (!stored.found())
        co_return platform::SecretText {stored.outcome, {}};
    co_return platform::SecretText::foundData(QString::fromUtf8(stored.data));
}

// The application's provider over a test keychain; the module forgets its
// key afterwards, so the next test starts as the application does.
class KeychainProvider {
public:
    explicit KeychainProvider(platform::SecretBackend &keychain)
    {
        RekordboxService::shared().setDatabaseKeyProvider([backend = &keychain] { return keyFromKeychain(backend); });
    }
    ~KeychainProvider()
    {
        RekordboxService::shared().setDatabaseKeyProvider({});
        test::awaitResult(RekordboxService::shared().setDatabaseKey(QString()));
    }
};

// A keychain whose reads answer what was stored when they were asked, each
// after its own delay on the manual clock: a read stuck at an unlock prompt
// answers after one asked later.
class LateKeychain : public platform::MemorySecretBackend {
public:
    explicit LateKeychain(live::test::ManualScheduler &clock) : m_clock(clock) {}

    std::chrono::milliseconds nextDelay {0};
    int reads = 0;

    QCoro::Task<platform::SecretRead> readAsync(QString service, QString account) override
    {
        ++reads;
        const std::optional<QByteArray> stored = item(service, account);
        const platform::SecretRead asked = stored ? platform::SecretRead::foundData(*stored)
                                                  : platform::SecretRead::nothingStored();
        auto answered = std::make_shared<QPromise<int>>();
        answered->start();
        QFuture<int> later = answered->future();
        m_clock.schedule(nextDelay, [answered] {
            answered->addResult(0);
            answered->finish();
        });
        co_await later;
        co_return asked;
    }

private:
    live::test::ManualScheduler &m_clock;
};

void processPendingEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

QStringList playlistNames(const DJResult<QList<RekordboxPlaylist>> &listed)
{
    QStringList names;
    if (listed)
        for (const RekordboxPlaylist &playlist : listed.value())
            names << playlist.name;
    return names;
}

} // namespace

// Everything that asks for the library before the keychain answered waits
// for the key (none of it reads the encrypted database without one), and the
// keychain is asked once for all of it.
TEST(RekordboxKeyStartupTest, CallsBeforeTheKeyWaitForOneKeychainRead)
{
    const QString key = QStringLiteral("Start-Key_7");
    test::RekordboxFixture fixture(5, std::nullopt, key);
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    QTemporaryDir artwork;
    test::HeldSecretBackend keychain;
    keychain.setItem(kKeychainServiceName, kKeyAccountName, key.toUtf8());
    KeychainProvider provider(keychain);
    RekordboxBridge bridge;
    bridge.setDbPath(fixture.dbPath());
    cdjlibrary::RekordboxModuleAccess cdjSource(bridge);

    // The library screen, the settings check and the CDJ source's export.
    auto playlists = bridge.listPlaylists(fixture.dbPath(), {});
    auto access = bridge.validateAccess(fixture.dbPath(), {});
    auto exported = cdjSource.exportTracks(fixture.dbPath(), {}, QByteArrayLiteral("[1001]"), artwork.path());
    processPendingEvents();
    EXPECT_EQ(keychain.calls, 1);
    EXPECT_EQ(keychain.waiting, 1);
    EXPECT_FALSE(playlists.isReady());
    EXPECT_FALSE(access.isReady());
    EXPECT_FALSE(exported.isReady());

    keychain.release();
    const auto listed = test::awaitResult(std::move(playlists));
    ASSERT_TRUE(listed.ok()) << listed.error().description().toStdString();
    EXPECT_TRUE(playlistNames(listed).contains(QStringLiteral("Friday")));
    const auto validation = test::awaitResult(std::move(access));
    ASSERT_TRUE(validation.ok());
    EXPECT_TRUE(validation->ok) << validation->error.value_or(QString()).toStdString();
    const auto answer = test::awaitResult(std::move(exported));
    ASSERT_TRUE(answer.ok());
    const QJsonObject reply = QJsonDocument::fromJson(answer.value()).object();
    EXPECT_TRUE(reply.value(QLatin1String("ok")).toBool()) << answer.value().toStdString();
    EXPECT_EQ(reply.value(QLatin1String("tracks")).toArray().size(), 1);
    EXPECT_EQ(keychain.calls, 1); // the key, once delivered, is not read again
}

// The DJ saves the key in Settings while the start-up read still waits at
// the keychain, which then answers what it had before the save (nothing):
// the saved key stays, and the request that waited reads the library with it.
TEST(RekordboxKeyStartupTest, AKeySavedWhileTheKeychainWaitsIsNotUndoneByItsAnswer)
{
    const QString key = QStringLiteral("Saved-Key_9");
    test::RekordboxFixture fixture(5, std::nullopt, key);
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    live::test::ManualScheduler clock;
    LateKeychain keychain(clock);
    KeychainProvider provider(keychain);
    RekordboxBridge bridge;

    keychain.nextDelay = 5s; // the unlock prompt
    auto first = bridge.listPlaylists(fixture.dbPath(), {});
    processPendingEvents();
    EXPECT_FALSE(first.isReady());

    // Settings: the keychain takes the key, the bridge gets it.
    keychain.setItem(kKeychainServiceName, kKeyAccountName, key.toUtf8());
    keychain.nextDelay = 10ms;
    auto saved = bridge.useDatabaseKey(key);
    clock.advance(10ms);
    QCoro::waitFor(std::move(saved));
    EXPECT_FALSE(first.isReady());

    clock.advance(5s); // the start-up read answers: no key stored when it was asked
    const auto listed = test::awaitResult(std::move(first));
    ASSERT_TRUE(listed.ok()) << listed.error().description().toStdString();
    EXPECT_TRUE(playlistNames(listed).contains(QStringLiteral("Friday")));
    const auto later = test::awaitResult(bridge.listPlaylists(fixture.dbPath(), {}));
    ASSERT_TRUE(later.ok()) << later.error().description().toStdString();
    EXPECT_EQ(playlistNames(later), playlistNames(listed));
}

// The first keychain read fails (its unlock prompt dismissed): the calls that
// waited for it get the "key needed" error, and the next call asks the
// keychain again and opens the library, without a restart.
TEST(RekordboxKeyStartupTest, AFailedKeychainReadIsAskedAgain)
{
    const QString key = QStringLiteral("Retry-Key_3");
    test::RekordboxFixture fixture(5, std::nullopt, key);
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    test::HeldSecretBackend keychain;
    keychain.setItem(kKeychainServiceName, kKeyAccountName, key.toUtf8());
    KeychainProvider provider(keychain);
    RekordboxBridge bridge;

    keychain.setReadsFail(true);
    auto first = bridge.listPlaylists(fixture.dbPath(), {});
    auto second = bridge.listPlaylists(fixture.dbPath(), {});
    processPendingEvents();
    EXPECT_EQ(keychain.calls, 1); // one read for both
    keychain.release();
    for (auto *waited : {&first, &second}) {
        const auto refused = test::awaitResult(std::move(*waited));
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().description().endsWith(rekordboxErrorText(QStringLiteral("key_needed"), {})))
            << refused.error().description().toStdString();
    }

    keychain.setReadsFail(false);
    const auto listed = test::awaitResult(bridge.listPlaylists(fixture.dbPath(), {}));
    ASSERT_TRUE(listed.ok()) << listed.error().description().toStdString();
    EXPECT_TRUE(playlistNames(listed).contains(QStringLiteral("Friday")));
    EXPECT_EQ(keychain.calls, 2);
    EXPECT_EQ(keychain.item(kKeychainServiceName, kKeyAccountName), key.toUtf8()); // nothing removed
}
