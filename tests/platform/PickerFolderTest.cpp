// Where the open and folder pickers start: the last folder used, a file's
// own folder, the fallbacks, the home folder; never the working directory.

#include "TestPreferences.h"

#include "platform/HomeDirectory.h"
#include "platform/PickerFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;

TEST(PickerFolder, LastFolderElseFallbackElseHomeNeverTheWorkingDirectory)
{
    test::TestPreferences preferences;
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString music = dir.filePath(QStringLiteral("music"));
    QDir().mkpath(home);
    QDir().mkpath(music);
    QFile file(music + QStringLiteral("/a.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    platform::setHomeDirectoryOverride(home);
    // The working directory holds a folder of the same name as a relative pick.
    QDir().mkpath(QDir::current().filePath(QStringLiteral("jukora-picker-relative")));

    struct Case {
        const char *name;
        QString last;
        QStringList fallbacks;
        QString start;
    };
    const Case cases[] = {
        {"last folder", music, {}, music},
        {"a file's folder", music + QStringLiteral("/a.mp3"), {}, music},
        {"gone, then a fallback", dir.filePath(QStringLiteral("gone")), {QString(), dir.filePath(QStringLiteral("x")), music}, music},
        {"nothing: home", QString(), {}, home},
        {"relative: home", QStringLiteral("jukora-picker-relative"), {QStringLiteral("jukora-picker-relative")}, home},
        {"trailing slash cleaned", music + QStringLiteral("/"), {}, music},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::pickerStartFolder(c.last, c.fallbacks), c.start);
    }

    // Remembered per purpose: a picked file's folder, a picked folder itself;
    // a cancelled picker (empty) and a relative path change nothing.
    EXPECT_EQ(platform::rememberedPickerFolder(QStringLiteral("images")), home);
    platform::rememberPickerFolder(QStringLiteral("images"), music + QStringLiteral("/a.mp3"));
    platform::rememberPickerFolder(QStringLiteral("images"), QString());
    platform::rememberPickerFolder(QStringLiteral("images"), QStringLiteral("jukora-picker-relative"));
    EXPECT_EQ(platform::rememberedPickerFolder(QStringLiteral("images")), music);
    platform::rememberPickerFolder(QStringLiteral("crates"), home);
    EXPECT_EQ(platform::rememberedPickerFolder(QStringLiteral("crates")), home);
    EXPECT_EQ(platform::rememberedPickerFolder(QStringLiteral("images")), music);
    preferences.reopen();
    EXPECT_EQ(platform::rememberedPickerFolder(QStringLiteral("images")), music);
    // A remembered folder that is gone gives the fallbacks, then home.
    QDir(music).removeRecursively();
    EXPECT_EQ(platform::rememberedPickerFolder(QStringLiteral("images")), home);

    QDir::current().rmdir(QStringLiteral("jukora-picker-relative"));
    platform::setHomeDirectoryOverride(QString());
}
