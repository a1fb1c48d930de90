#include "webservice/KeychainService.h"

#include "platform/QtKeychainBackend.h"
#include "platform/SecretBackend.h"

#include <gtest/gtest.h>

using namespace jukora;
using webservice::KeychainService;

TEST(KeychainService, SaveReadReplaceDelete)
{
    platform::MemorySecretBackend backend;
    KeychainService keychain(backend);

    EXPECT_EQ(keychain.read(QStringLiteral("refreshToken")), std::nullopt);
    keychain.save(QStringLiteral("first"), QStringLiteral("refreshToken"));
    keychain.save(QStringLiteral("second ü"), QStringLiteral("refreshToken"));
    EXPECT_EQ(keychain.read(QStringLiteral("refreshToken")), QStringLiteral("second ü"));
    EXPECT_EQ(backend.items().size(), 1);
    EXPECT_EQ(backend.items().firstKey(), qMakePair(QStringLiteral("com.jukora.app"), QStringLiteral("refreshToken")));

    // The empty text is a value, not a missing item.
    keychain.save(QString(), QStringLiteral("djUuid"));
    EXPECT_EQ(keychain.read(QStringLiteral("djUuid")), QString());

    keychain.remove(QStringLiteral("refreshToken"));
    keychain.remove(QStringLiteral("never-saved"));
    EXPECT_EQ(keychain.read(QStringLiteral("refreshToken")), std::nullopt);
}

TEST(KeychainService, DataThatIsNotUtf8ReadsAsNothing)
{
    platform::MemorySecretBackend backend;
    backend.setItem(QStringLiteral("com.jukora.app"), QStringLiteral("djUuid"), QByteArray("\xff\xfe broken", 9));
    KeychainService keychain(backend);
    EXPECT_EQ(keychain.read(QStringLiteral("djUuid")), std::nullopt);
}

TEST(KeychainService, UnavailableStoreFailsSilently)
{
    platform::MemorySecretBackend backend;
    KeychainService keychain(backend);
    keychain.save(QStringLiteral("kept"), QStringLiteral("loginMethod"));
    backend.setUnavailable(true);
    keychain.save(QStringLiteral("lost"), QStringLiteral("loginMethod"));
    keychain.remove(QStringLiteral("loginMethod"));
    EXPECT_EQ(keychain.read(QStringLiteral("loginMethod")), std::nullopt);
    backend.setUnavailable(false);
    EXPECT_EQ(keychain.read(QStringLiteral("loginMethod")), QStringLiteral("kept"));
}

// Runs against a real Secret Service; started by keychain_secret_service.sh,
// which then checks the item with secret-tool. Skipped in ordinary runs.
TEST(SecretServiceKeychain, WritesReadableItem)
{
    if (qEnvironmentVariableIsEmpty("JUKORA_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs the Secret Service session of keychain_secret_service.sh";
    platform::QtKeychainBackend backend;
    KeychainService keychain(backend);

    keychain.save(QStringLiteral("old-token"), QStringLiteral("refreshToken"));
    keychain.save(QStringLiteral("rt-\u00e4-42"), QStringLiteral("refreshToken"));
    EXPECT_EQ(keychain.read(QStringLiteral("refreshToken")), QStringLiteral("rt-\u00e4-42"));

    keychain.save(QStringLiteral("gone"), QStringLiteral("djUuid"));
    keychain.remove(QStringLiteral("djUuid"));
    EXPECT_EQ(keychain.read(QStringLiteral("djUuid")), std::nullopt);
    keychain.remove(QStringLiteral("djUuid"));
}
