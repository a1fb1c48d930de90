// The one file-name rule of every writer, and the regular-file check of
// every reader of the DJ's library files.

#include "platform/FileNames.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace jukora::platform;

TEST(FileRules, SafeFileNameReplacesWhatFileSystemsRefuse)
{
    // Each refused character becomes one underscore of its own, so the "\r\t" in
    // "Fri\nday\r\tNight" gives two. Runs are not merged and nothing is trimmed, which keeps the
    // length as it was.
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
    // Both rules at once: the colon is replaced and the three dots at the end are dropped.
    EXPECT_EQ(fileNameStem(QStringLiteral("a:b...")), QStringLiteral("a_b"));
    // Only the end is trimmed; a leading space or dot stays.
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
    // An ordinary blocking open of a FIFO for reading waits for a writer, and none ever comes
    // here, so a check that opened it that way would hang the test.
    const QString fifo = dir.filePath(QStringLiteral("fifo.crate"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Reading /dev/zero has no end. The link shows that the kind of file is judged at the link's
    // target, as the link to a regular file is accepted.
    const QString device = dir.filePath(QStringLiteral("zero.crate"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString linkToRegular = dir.filePath(QStringLiteral("link.crate"));
    ASSERT_TRUE(QFile::link(regular, linkToRegular));

    // An empty problem means the file is accepted. The cap is inclusive: the ten bytes pass with a
    // cap of 10 and fail with 9. The odd kinds of file get a cap of 1 << 20, so that size cannot
    // be the reason they are refused.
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
        // Reduces the result to its problem, so that success (no check returned) compares equal to
        // the nullopt in the table.
        EXPECT_EQ(opened ? std::optional(opened->problem) : std::nullopt, c.problem) << c.name;
        // The file is open exactly when no problem is returned, so a caller may read from it only
        // then.
        EXPECT_EQ(file.isOpen(), !c.problem) << c.name;
        if (file.isOpen()) {
            EXPECT_EQ(file.readAll(), QByteArray("0123456789")) << c.name;
        }
        // The check by path alone has to reach the same verdict as the opening one in every row.
        const std::optional<RegularFileCheck> checked = checkRegularFile(c.path, c.cap);
        EXPECT_EQ(checked ? std::optional(checked->problem) : std::nullopt, c.problem) << c.name;
    }
}

// The program's own small files (the renderer probe's kept answer): read and
// written only as a regular file of this user at the very path; a link there,
// even one leading nowhere, a FIFO or a folder is neither read nor written
// through, and stays as it is.
TEST(FileRules, OwnFilesAreOnlyOurRegularFiles)
{
    // The test ends with nine entries in this folder: own, large, target, fifo, link, link-fifo,
    // dangling, foreign, and new, which the last row of the table creates. A row that creates
    // another file changes the count checked near the end.
    QTemporaryDir dir;
    // The file closes when the lambda returns, which flushes the content before any row reads it.
    const auto make = [&](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    const QString own = make(QStringLiteral("own"), "0123456789");
    const QString large = make(QStringLiteral("large"), "0123456789");
    const QString target = make(QStringLiteral("target"), "kept");
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFile = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, linkToFile));
    const QString linkToFifo = dir.filePath(QStringLiteral("link-fifo"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    const QString nowhere = dir.filePath(QStringLiteral("nowhere"));
    ASSERT_TRUE(QFile::link(nowhere, dangling));
    // Giving a file to another user normally takes root. Otherwise canGiveAway stays false and the
    // last block of the test is skipped, while the file still counts among the folder's entries.
    const QString foreign = make(QStringLiteral("foreign"), "theirs");
    const bool canGiveAway = ::geteuid() == 0 && ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;

    // Reading and writing have separate verdicts because they differ in two rows: the cap limits
    // reading only, so the file that is too large may still be replaced, and a path with nothing
    // there is missing for a reader but can be created by a writer.
    const struct {
        const char *name;
        QString path;
        qint64 cap;
        std::optional<RegularFileProblem> read;
        std::optional<RegularFileProblem> written;
    } cases[] = {
        {"our file", own, 10, std::nullopt, std::nullopt},
        {"larger than the cap", large, 9, RegularFileProblem::tooLarge, std::nullopt},
        {"a link to a file", linkToFile, 10, RegularFileProblem::notOwn, RegularFileProblem::notOwn},
        {"a link to a FIFO", linkToFifo, 10, RegularFileProblem::notOwn, RegularFileProblem::notOwn},
        {"a link leading nowhere", dangling, 10, RegularFileProblem::notOwn, RegularFileProblem::notOwn},
        {"a FIFO", fifo, 10, RegularFileProblem::notRegular, RegularFileProblem::notRegular},
        {"a folder", dir.filePath(QStringLiteral(".")), 10, RegularFileProblem::notRegular, RegularFileProblem::notRegular},
        {"below a file", own + QStringLiteral("/x"), 10, RegularFileProblem::missing, RegularFileProblem::missing},
        {"nothing there", dir.filePath(QStringLiteral("new")), 10, RegularFileProblem::missing, std::nullopt},
    };
    // Each row reads before it writes, as a successful write replaces the content the read is
    // judged on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file;
        const std::optional<RegularFileCheck> opened = openOwnFile(file, c.path, c.cap);
        EXPECT_EQ(opened ? std::optional(opened->problem) : std::nullopt, c.read);
        EXPECT_EQ(file.isOpen(), !c.read);
        // The same QFile is opened again after the write, so it must be closed first.
        file.close();
        const std::optional<RegularFileCheck> written = writeOwnFile(c.path, "ours");
        EXPECT_EQ(written ? std::optional(written->problem) : std::nullopt, c.written);
        // A successful write must leave a regular file, not a link, that group and others cannot
        // read. The four bytes of "ours" just fit the cap of 4, so the old ten bytes must be gone
        // entirely.
        if (!c.written) {
            QFileInfo info(c.path);
            EXPECT_TRUE(info.isFile() && !info.isSymLink());
            EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
            ASSERT_FALSE(openOwnFile(file, c.path, 4));
            EXPECT_EQ(file.readAll(), QByteArray("ours"));
        }
    }
    // What was there stays: the linked file, the link leading nowhere, the FIFO.
    QFile kept(target);
    // Three rows lead to a link; had a write followed the first, the target would now hold "ours".
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    // The missing target shows that the write did not go through the dangling link and create it.
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_EQ(QFileInfo(fifo).isFile(), false);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(), 9);
    // Nor is a write possible where the folder is missing.
    EXPECT_EQ(writeOwnFile(dir.filePath(QStringLiteral("no/such")), "x").value_or(RegularFileCheck {}).problem, RegularFileProblem::missing);

    // Root may read and write this file whatever its permissions, so the refusal has to come from
    // the check of the owner. The size tells whether it was touched: "theirs" has 6 bytes, "ours"
    // would have 4.
    if (canGiveAway) {
        QFile file;
        const std::optional<RegularFileCheck> opened = openOwnFile(file, foreign, 10);
        EXPECT_EQ(opened ? std::optional(opened->problem) : std::nullopt, RegularFileProblem::notOwn);
        const std::optional<RegularFileCheck> written = writeOwnFile(foreign, "ours");
        EXPECT_EQ(written ? std::optional(written->problem) : std::nullopt, RegularFileProblem::notOwn);
        EXPECT_EQ(QFileInfo(foreign).size(), 6);
    }
}

// A write that cannot finish (here: the process may write only 2 bytes per
// file) leaves the old file as it was and no temporary file behind.
TEST(FileRules, AnOwnFileCutShortIsNotWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept"));
    ASSERT_FALSE(writeOwnFile(path, "ok"));
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error instead, and that is the case under test.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit stays, so that the process can raise the soft
    // one again without privileges.
    rlimit small = old;
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both results are kept and judged only after the limit is back. It holds for the whole
    // process, and an ASSERT that returned early would leave it in force for later tests.
    const std::optional<RegularFileCheck> cut = writeOwnFile(path, "longer");
    const std::optional<RegularFileCheck> fits = writeOwnFile(dir.filePath(QStringLiteral("fits")), "ab");
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Restored after the limit, so that no write in between can meet the default action.
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(cut);
    // A write that fails midway is reported as unreadable too; there is no separate problem for it
    // here.
    EXPECT_EQ(cut->problem, RegularFileProblem::unreadable);
    EXPECT_FALSE(fits) << "exactly what may be written is written";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ok"));
    // Hidden files are listed as well, so a temporary file with a leading dot would show up as a
    // third name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList {QStringLiteral("fits"), QStringLiteral("kept")}));
}
