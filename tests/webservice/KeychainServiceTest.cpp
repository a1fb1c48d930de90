/*
 * Drives the keychain service against an in-memory store and, on request, a real one. Each test
 * puts a service over a backend of its own, waits for each asynchronous answer, and compares the
 * result with what was saved. The read results keep three outcomes apart: a text (which may be
 * empty), nothing stored, and a failed read. The in-memory backend also lets a test plant raw
 * bytes, inspect the stored items, or switch the store off and on again.
 */
#include "webservice/KeychainService.h"

#include "platform/QtKeychainBackend.h"
#include "platform/SecretBackend.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace jukora;
using webservice::KeychainService;

namespace {

// Blocks until the coroutine is done while the Qt event loop keeps running, so a test can use the
// answer like a plain return value. The task is moved in because it has a single owner.
template <typename T>
T keychainAnswer(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

TEST(KeychainService, SaveReadReplaceDelete)
{
    platform::MemorySecretBackend backend;
    KeychainService keychain(backend);

    // A read of a name never saved succeeds with no value; it is not an error.
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("refreshToken"))).value(), std::nullopt);
    EXPECT_TRUE(keychainAnswer(keychain.save(QStringLiteral("first"), QStringLiteral("refreshToken"))));
    EXPECT_TRUE(keychainAnswer(keychain.save(QStringLiteral("second ü"), QStringLiteral("refreshToken"))));
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("refreshToken"))).value(), QStringLiteral("second ü"));
    // The second save replaced the first instead of adding an item, and the key is the pair of
    // service name and item name.
    EXPECT_EQ(backend.items().size(), 1);
    EXPECT_EQ(backend.items().firstKey(), qMakePair(QStringLiteral("com.jukora.app"), QStringLiteral("refreshToken")));

    // The empty text is a value, not a missing item.
    keychainAnswer(keychain.save(QString(), QStringLiteral("djUuid")));
    // An optional holding an empty text differs from an empty optional, so this fails if the saved
    // item reads as missing.
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("djUuid"))).value(), QString());

    EXPECT_TRUE(keychainAnswer(keychain.remove(QStringLiteral("refreshToken"))));
    // Removing a name that was never saved counts as success, so callers need not read before they
    // remove.
    EXPECT_TRUE(keychainAnswer(keychain.remove(QStringLiteral("never-saved"))));
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("refreshToken"))), platform::SecretText::nothingStored());
}

TEST(KeychainService, DataThatIsNotUtf8ReadsAsNothing)
{
    platform::MemorySecretBackend backend;
    // The bytes go straight into the backend, since a save through the service takes text. 0xff
    // and 0xfe occur nowhere in valid UTF-8, and the length of 9 is those two bytes, the space and
    // the six letters.
    backend.setItem(QStringLiteral("com.jukora.app"), QStringLiteral("djUuid"), QByteArray("\xff\xfe broken", 9));
    KeychainService keychain(backend);
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("djUuid"))), platform::SecretText::nothingStored());
}

TEST(KeychainService, UnavailableStoreFailsAndKeepsTheItem)
{
    platform::MemorySecretBackend backend;
    KeychainService keychain(backend);
    keychainAnswer(keychain.save(QStringLiteral("kept"), QStringLiteral("loginMethod")));
    backend.setUnavailable(true);
    EXPECT_FALSE(keychainAnswer(keychain.save(QStringLiteral("lost"), QStringLiteral("loginMethod"))));
    EXPECT_FALSE(keychainAnswer(keychain.remove(QStringLiteral("loginMethod"))));
    // Failed, never "no item": a caller must not take it as nothing stored.
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("loginMethod"))), platform::SecretText::readFailed());
    backend.setUnavailable(false);
    // The refused save and the refused removal both left the earlier value as it was.
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("loginMethod"))).value(), QStringLiteral("kept"));
}

// Runs against a real Secret Service; started by keychain_secret_service.sh,
// which then checks the item with secret-tool. Skipped in ordinary runs.
TEST(SecretServiceKeychain, WritesReadableItem)
{
    // An empty variable counts as unset, so the user's own keychain stays untouched in ordinary
    // runs.
    if (qEnvironmentVariableIsEmpty("JUKORA_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs the Secret Service session of keychain_secret_service.sh";
    platform::QtKeychainBackend backend;
    KeychainService keychain(backend);

    EXPECT_TRUE(keychainAnswer(keychain.save(QStringLiteral("old-token"), QStringLiteral("refreshToken"))));
    EXPECT_TRUE(keychainAnswer(keychain.save(QStringLiteral("rt-\u00e4-42"), QStringLiteral("refreshToken"))));
    // The umlaut shows that text outside ASCII survives the way through the real store.
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("refreshToken"))).value(), QStringLiteral("rt-\u00e4-42"));

    EXPECT_TRUE(keychainAnswer(keychain.save(QStringLiteral("gone"), QStringLiteral("djUuid"))));
    EXPECT_TRUE(keychainAnswer(keychain.remove(QStringLiteral("djUuid"))));
    // The save before the removal gives it a real item to delete; the second removal then finds
    // nothing and must still succeed.
    EXPECT_EQ(keychainAnswer(keychain.read(QStringLiteral("djUuid"))), platform::SecretText::nothingStored());
    EXPECT_TRUE(keychainAnswer(keychain.remove(QStringLiteral("djUuid"))));
}
