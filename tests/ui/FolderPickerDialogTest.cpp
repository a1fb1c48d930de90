// The folder picker answers the folder the DJ is in unless a sub-folder was
// chosen on purpose: nothing is chosen by itself, on opening or after a move.

#include "ui/FolderPickerDialog.h"

#include "platform/HomeDirectory.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using jukora::ui::FolderPickerDialog;

TEST(FolderPicker, AnswersTheFolderShownUnlessASubFolderWasChosen)
{
    QTemporaryDir home;
    jukora::platform::setHomeDirectoryOverride(home.path());
    const QString vdj = home.filePath(QStringLiteral("Documents/VirtualDJ"));
    for (const char *sub : {"Playlists", "History", "myLists", ".cache"})
        ASSERT_TRUE(QDir().mkpath(vdj + QLatin1Char('/') + QLatin1String(sub)));

    FolderPickerDialog picker;
    QSignalSpy changes(&picker, &FolderPickerDialog::changed);
    picker.show(QUrl::fromLocalFile(vdj));
    EXPECT_EQ(picker.folder(), vdj);
    // By name, any case; hidden folders only by a typed path.
    EXPECT_EQ(picker.subfolders(), (QStringList {"History", "myLists", "Playlists"}));
    EXPECT_EQ(picker.chosenIndex(), -1);
    EXPECT_EQ(picker.answer(), vdj);
    EXPECT_EQ(picker.answerUrl(), QUrl::fromLocalFile(vdj));
    EXPECT_FALSE(changes.isEmpty());

    picker.choose(2);
    EXPECT_EQ(picker.answer(), vdj + QStringLiteral("/Playlists"));
    picker.clearChoice();
    EXPECT_EQ(picker.answer(), vdj);
    picker.choose(3); // past the last: nothing chosen
    EXPECT_EQ(picker.chosenIndex(), -1);

    // Into a sub-folder and back up: nothing is chosen in either.
    picker.choose(0);
    picker.enter(2);
    EXPECT_EQ(picker.folder(), vdj + QStringLiteral("/Playlists"));
    EXPECT_EQ(picker.answer(), vdj + QStringLiteral("/Playlists"));
    EXPECT_TRUE(picker.subfolders().isEmpty());
    picker.up();
    EXPECT_EQ(picker.folder(), vdj);
    EXPECT_EQ(picker.chosenIndex(), -1);
    EXPECT_TRUE(picker.canGoUp());

    // Typed paths: a hidden folder, the home folder's "~", nothing that is no folder.
    EXPECT_TRUE(picker.goTo(vdj + QStringLiteral("/.cache/")));
    EXPECT_EQ(picker.answer(), vdj + QStringLiteral("/.cache"));
    EXPECT_TRUE(picker.goTo(QStringLiteral("~/Documents")));
    EXPECT_EQ(picker.folder(), home.filePath(QStringLiteral("Documents")));
    EXPECT_FALSE(picker.goTo(QStringLiteral("relative/path")));
    EXPECT_FALSE(picker.goTo(vdj + QStringLiteral("/gone")));
    EXPECT_EQ(picker.folder(), home.filePath(QStringLiteral("Documents")));

    // A start that is gone opens in its nearest folder; none at all, in the home folder.
    picker.show(QUrl::fromLocalFile(vdj + QStringLiteral("/gone/deeper")));
    EXPECT_EQ(picker.folder(), vdj);
    picker.show(QUrl());
    EXPECT_EQ(picker.folder(), home.path());
    picker.show(QUrl::fromLocalFile(QStringLiteral("/")));
    EXPECT_FALSE(picker.canGoUp());
    jukora::platform::setHomeDirectoryOverride(QString());
}
