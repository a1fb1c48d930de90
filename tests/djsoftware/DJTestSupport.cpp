/*
 * Moves bytes between tests and files, turns spaced hexadecimal text into bytes and has xmllint
 * judge an XML file. The file helpers open and close the file within each call, so what one call
 * wrote can be read by the next.
 */
#include "DJTestSupport.h"
#include "ChildProcess.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace jukora::djsoftware::test {

// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so the parent folder has to come first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

::testing::AssertionResult wellFormedXml(const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        return ::testing::AssertionFailure() << "xmllint is not installed (libxml2-utils)";
    QProcess process;
    jukora::test::endWithThisProcess(process);
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!process.waitForFinished(jukora::test::kGiveUpMs))
        return ::testing::AssertionFailure() << "xmllint did not finish";
    if (process.exitCode() != 0)
        return ::testing::AssertionFailure() << path.toStdString() << ": " << process.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace jukora::djsoftware::test
