// The one file-name rule of every writer, and the regular-file check of
// every reader of the DJ's library files.

#include "platform/FileNames.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace jukora::platform;

TEST(FileRules, SafeFileNameReplacesWhatFileSystemsRefuse)
{
    const struct {
        const char *name;
        QString in;
        QString out;
    } cases[] = {
        {"plain", QStringLiteral("Sommerfest 2026"), QStringLiteral("Sommerfest 2026")},
        {"the nine", QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
        {"time of day", QStringLiteral("Party 20:00"), QStringLiteral("Party 20_00")},
        {"line breaks and tabs", QStringLiteral("Fri\nday\r\tNight"), QStringLiteral("Fri_day__Night")},
        {"other controls", QStringLiteral("a") + QChar(0x01) + QChar(0x7f) + QChar(0x85) + QStringLiteral("b"),
         QStringLiteral("a___b")},
        {"one per character", QStringLiteral("::"), QStringLiteral("__")},
        {"letters of every script stay", QStringLiteral("Ü-Party ✨ Звезда"), QStringLiteral("Ü-Party ✨ Звезда")},
        {"no trimming", QStringLiteral(" x. "), QStringLiteral(" x. ")},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safeFileName(c.in), c.out) << c.name;
    // A stem loses the dots and spaces at its end, which would meet an extension.
    EXPECT_EQ(fileNameStem(QStringLiteral("Sommerfest & Co. ")), QStringLiteral("Sommerfest & Co"));
    EXPECT_EQ(fileNameStem(QStringLiteral("a:b...")), QStringLiteral("a_b"));
    EXPECT_EQ(fileNameStem(QStringLiteral(" .x")), QStringLiteral(" .x"));
}

TEST(FileRules, OnlyRegularFilesWithinTheCapOpen)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("a.crate"));
    QFile write(regular);
    ASSERT_TRUE(write.open(QIODevice::WriteOnly));
    write.write("0123456789");
    write.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo.crate"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("zero.crate"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString linkToRegular = dir.filePath(QStringLiteral("link.crate"));
    ASSERT_TRUE(QFile::link(regular, linkToRegular));

    const struct {
        const char *name;
        QString path;
        qint64 cap;
        std::optional<RegularFileProblem> problem;
    } cases[] = {
        {"regular", regular, 10, std::nullopt},
        {"a link to a regular file", linkToRegular, 10, std::nullopt},
        {"larger than the cap", regular, 9, RegularFileProblem::tooLarge},
        {"FIFO", fifo, 1 << 20, RegularFileProblem::notRegular},
        {"link to a device", device, 1 << 20, RegularFileProblem::notRegular},
        {"folder", dir.path(), 1 << 20, RegularFileProblem::notRegular},
        {"missing", dir.filePath(QStringLiteral("none.crate")), 1 << 20, RegularFileProblem::missing},
    };
    for (const auto &c : cases) {
        QFile file;
        const std::optional<RegularFileCheck> opened = openRegularFile(file, c.path, c.cap);
        EXPECT_EQ(opened ? std::optional(opened->problem) : std::nullopt, c.problem) << c.name;
        EXPECT_EQ(file.isOpen(), !c.problem) << c.name;
        if (file.isOpen()) {
            EXPECT_EQ(file.readAll(), QByteArray("0123456789")) << c.name;
        }
        const std::optional<RegularFileCheck> checked = checkRegularFile(c.path, c.cap);
        EXPECT_EQ(checked ? std::optional(checked->problem) : std::nullopt, c.problem) << c.name;
    }
}
