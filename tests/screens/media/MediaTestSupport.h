#pragma once

// What the media tests share: running the independent checking tools
// (identify, zbarimg, pngcheck, pdfinfo, pdftoppm) and a fixed time zone.

#include "Waits.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <ctime>
#include <optional>

namespace jukora::media::test {

struct MediaToolRun {
    int exitCode = -1;
    QString output;
    QString errors; // standard error, where some tools (compare) write their result
};

// Runs an installed tool; nothing when it is not installed.
inline std::optional<MediaToolRun> runMediaTool(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(jukora::test::kGiveUpMs) || !process.waitForFinished(jukora::test::kGiveUpMs))
        return std::nullopt;
    // Standard output alone: some tools add notes on standard error.
    return MediaToolRun {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                         QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

// The text zbarimg reads from a picture file; empty when it reads none.
inline QString decodeQR(const QString &path)
{
    const auto run = runMediaTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // zbarimg may add notes of its own after the decoded line.
    return run && run->exitCode == 0 ? run->output.section(QLatin1Char('\n'), 0, 0) : QString();
}

// The texts zbarimg reads from several picture files in one run (starting it
// once per picture costs more than reading them): one entry per path, in
// order, empty where it reads none.
inline QStringList decodeQRs(const QStringList &paths)
{
    QStringList texts(paths.size());
    const auto run = runMediaTool(QStringLiteral("zbarimg"), QStringList {QStringLiteral("--xml"), QStringLiteral("-q")} + paths);
    if (!run)
        return texts;
    QXmlStreamReader xml(run->output);
    qsizetype source = -1;
    while (xml.readNextStartElement() || (!xml.atEnd() && !xml.hasError())) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"source")
            ++source;
        else if (xml.name() == u"data" && source >= 0 && source < texts.size() && texts[source].isEmpty())
            texts[source] = xml.readElementText();
    }
    return texts;
}

inline QString decodeQR(const QImage &image, const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return decodeQR(path);
}

// Sets the process's time zone for the life of the object.
class FixedTimeZone {
public:
    explicit FixedTimeZone(const char *zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~FixedTimeZone()
    {
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        ::tzset();
    }

private:
    QByteArray m_old;
};

} // namespace jukora::media::test
