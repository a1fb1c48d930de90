#include "SpotifyTestSupport.h"
#include "Waits.h"

#include "matching/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace jukora::matching;
using namespace jukora::matching::test;

// Two channels with one name in a single process play the two processes. The random part of the
// name keeps the test clear of a running application and of other test runs.
TEST(InstanceChannel, ASecondProcessHandsItsAddressesToTheFirst)
{
    const QString name = QStringLiteral("jukora-test-") + QUuid::createUuid().toString(QUuid::Id128);
    InstanceChannel first(name);
    QList<QUrl> received;
    QObject::connect(&first, &InstanceChannel::addressReceived, [&](const QUrl &url) { received.append(url); });

    InstanceChannel second(name);
    // The return value tells whether somebody is listening, even when there is no address to
    // deliver.
    EXPECT_FALSE(second.sendToRunning({})); // nobody runs yet
    ASSERT_TRUE(first.listen());
    // A failed listen() tells a process that it is not the first. It must not take the name over
    // either: the addresses sent below still have to reach the first channel.
    EXPECT_FALSE(second.listen());

    // A whole command line with program name, option, web address and jukora address;
    // addressesIn() picks just the last of them.
    const QStringList arguments {QStringLiteral("jukora"), QStringLiteral("--server"), QStringLiteral("http://x"),
                                 QStringLiteral("jukora://spotify-callback?code=a%2Bb&state=s")};
    const QList<QUrl> addresses = InstanceChannel::addressesIn(arguments);
    ASSERT_EQ(addresses.size(), 1);
    EXPECT_TRUE(second.sendToRunning(addresses));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    // The escape %2B has to arrive as sent; turned into a plus sign it would be another query.
    EXPECT_EQ(received.first(), QUrl(QStringLiteral("jukora://spotify-callback?code=a%2Bb&state=s")));

    // Other schemes and oversized lines from a peer are dropped.
    received.clear();
    QLocalSocket peer;
    peer.connectToServer(name);
    ASSERT_TRUE(peer.waitForConnected(jukora::test::kGiveUpMs));
    peer.write("https://evil.example/\n");
    // Ten bytes over the limit and without a line end. The channel may not go on collecting until
    // a newline comes; it drops the connection, which the wait below sees.
    peer.write(QByteArray(InstanceChannel::kMaxMessageBytes + 10, 'a'));
    peer.flush();
    // The closed connection is the signal to wait for, since dropped input produces no signal of
    // its own.
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(received.isEmpty());
}

// The socket lives where no other local user can take its name first: the
// user's runtime folder, else a private folder under the temporary folder.
TEST(InstanceChannel, TheSocketLivesInAFolderOfTheUserAlone)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    const QString open = scratch.filePath(QStringLiteral("open"));
    const QString temp = scratch.filePath(QStringLiteral("tmp"));
    // The name carries the user id, so the users of one machine do not share a folder under the
    // temporary one.
    const QString own = temp + QStringLiteral("/jukora-") + QString::number(::getuid());
    for (const QString &folder : {runtime, open, temp})
        ASSERT_TRUE(QDir().mkpath(folder));
    // The modes are set explicitly because those of freshly made folders depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);

    // The application's own name, from its environment.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // The variable belongs to the whole process, so it is put back as soon as the name has been
    // tested.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString name = InstanceChannel::defaultName();
    EXPECT_EQ(name, runtime + QStringLiteral("/jukora-instance"));
    {
        InstanceChannel first(name);
        ASSERT_TRUE(first.listen());
        EXPECT_TRUE(QFileInfo::exists(name));
        // The name is worked out a second time, as another process would do it, and must lead to
        // the same socket.
        EXPECT_TRUE(InstanceChannel(InstanceChannel::defaultName()).sendToRunning({}));
    }
    qputenv("XDG_RUNTIME_DIR", saved);

    // Without a usable runtime folder: a folder of its own, mode 0700.
    for (const QString &unusable : {QString(), open, QStringLiteral("relative/run")}) {
        // Unset, open to others (0755) and relative are the three reasons to pass over a runtime
        // folder. The first round creates the private folder; the later ones find it there and
        // accept it.
        EXPECT_EQ(InstanceChannel::socketPath(unusable, temp), own + QStringLiteral("/instance")) << unusable.toStdString();
        struct stat info {};
        // lstat() does not follow links, so a link in this place would be seen as a link and fail
        // the folder check.
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask leaves the permission bits and drops the file type.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // A folder of that name that others may enter, or a link, is not used.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    EXPECT_EQ(InstanceChannel::socketPath(QString(), temp), QString());
    ASSERT_TRUE(QDir(own).removeRecursively());
    // The link leads to a private 0700 folder of the same user, so it is the link itself that gets
    // refused and not its target.
    ASSERT_TRUE(QFile::link(runtime, own));
    EXPECT_EQ(InstanceChannel::socketPath(QString(), temp), QString());
    // An empty name is what a refused folder yields, and listening on it has to fail.
    EXPECT_FALSE(InstanceChannel(QString()).listen());
}
