#include "SpotifyTestSupport.h"

#include "matching/InstanceChannel.h"

#include <QLocalSocket>
#include <QUuid>

#include <gtest/gtest.h>

using namespace jukora::matching;
using namespace jukora::matching::test;

TEST(InstanceChannel, ASecondProcessHandsItsAddressesToTheFirst)
{
    const QString name = QStringLiteral("jukora-test-") + QUuid::createUuid().toString(QUuid::Id128);
    InstanceChannel first(name);
    QList<QUrl> received;
    QObject::connect(&first, &InstanceChannel::addressReceived, [&](const QUrl &url) { received.append(url); });

    InstanceChannel second(name);
    EXPECT_FALSE(second.sendToRunning({})); // nobody runs yet
    ASSERT_TRUE(first.listen());
    EXPECT_FALSE(second.listen());

    const QStringList arguments {QStringLiteral("jukora"), QStringLiteral("--server"), QStringLiteral("http://x"),
                                 QStringLiteral("jukora://spotify-callback?code=a%2Bb&state=s")};
    const QList<QUrl> addresses = InstanceChannel::addressesIn(arguments);
    ASSERT_EQ(addresses.size(), 1);
    EXPECT_TRUE(second.sendToRunning(addresses));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(), QUrl(QStringLiteral("jukora://spotify-callback?code=a%2Bb&state=s")));

    // Other schemes and oversized lines from a peer are dropped.
    received.clear();
    QLocalSocket peer;
    peer.connectToServer(name);
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write("https://evil.example/\n");
    peer.write(QByteArray(InstanceChannel::kMaxMessageBytes + 10, 'a'));
    peer.flush();
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(received.isEmpty());
}
