/*
 * Reads VirtualDJ's database.xml and its XML song lists, and writes the lists and the order file
 * beside them. One streaming reader serves both database forms: it passes each song to a callback,
 * and the result type selects the overload that fills a table or an ordered list. The parse
 * functions, the database loaders and readFolder return whatever could be read, without an error.
 * readCompleteFolder reports problems instead, so use it before a list is changed and written back
 * through writeFolder.
 */
#include "VirtualDJFiles.h"

#include "djsoftware/DJFiles.h"
#include "model/LocalizedString.h"
#include "platform/DJSoftwareFolders.h"
#include "platform/HomeDirectory.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace jukora::djsoftware::vdjfiles {

namespace {

// The C locale for number reading, whatever locale the process runs in.
locale_t cNumberLocale()
{
    // Created on the first call and kept for the life of the process, so no caller may free it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Hands every complete song to add(path, info), in document order.
template <typename Add>
void readDatabase(QXmlStreamReader &xml, Add add)
{
    std::optional<QString> currentFilePath;
    VDJTrackInfo currentInfo;
    // After an XML error atEnd() is true, so the loop ends and the songs already handed over stay
    // valid.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"Song") {
                // The optional tells a song without FilePath, which is skipped, from one whose
                // path is empty.
                currentFilePath = attributes.hasAttribute(QLatin1String("FilePath"))
                    ? std::optional<QString>(attributes.value(QLatin1String("FilePath")).toString())
                    : std::nullopt;
                // Starts afresh for each song; otherwise one without Tags or Infos would inherit
                // the values of the song before it.
                currentInfo = VDJTrackInfo();
            } else if (name == u"Tags") {
                currentInfo.artist = attributes.value(QLatin1String("Author")).toString();
                currentInfo.title = attributes.value(QLatin1String("Title")).toString();
                currentInfo.genre = attributes.value(QLatin1String("Genre")).toString();
                currentInfo.key = attributes.value(QLatin1String("Key")).toString();
                if (const std::optional<double> bpm = attributeNumber(attributes.value(QLatin1String("Bpm"))))
                    currentInfo.bpm = bpm;
            } else if (name == u"Infos") {
                const std::optional<double> length = attributeNumber(attributes.value(QLatin1String("SongLength")));
                // Casting NaN, infinity or a value outside qint64 would be undefined behaviour,
                // and attributeNumber lets texts such as "inf" through. A valid 245.9 is cut to
                // 245.
                if (length && std::isfinite(*length) && *length > double(std::numeric_limits<qint64>::min())
                    && *length < double(std::numeric_limits<qint64>::max()))
                    currentInfo.duration = qint64(std::trunc(*length));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"Song") {
            // The song is handed over at its end tag because Tags and Infos are only read between
            // start and end.
            if (currentFilePath)
                add(*currentFilePath, currentInfo);
            currentFilePath.reset();
        }
    }
}

void readSongs(QXmlStreamReader &xml, QList<VDJFolderSong> &songs)
{
    while (!xml.atEnd()) {
        // XML names are case-sensitive: lists use "song", while the database uses "Song".
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"song")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (!attributes.hasAttribute(QLatin1String("path")))
            continue;
        const QString path = attributes.value(QLatin1String("path")).toString();
        const QString lower = path.toLower();
        // Entries that name another list or an order file are not tracks. The lower-cased copy
        // catches any spelling, while the stored path keeps its own case.
        if (lower.endsWith(QLatin1String(".vdjfolder")) || lower.endsWith(QLatin1String("/order")))
            continue;
        VDJFolderSong song;
        song.path = path;
        song.artist = attributes.value(QLatin1String("artist")).toString();
        song.title = attributes.value(QLatin1String("title")).toString();
        song.remix = attributes.value(QLatin1String("remix")).toString();
        song.key = attributes.value(QLatin1String("key")).toString();
        song.bpm = attributeNumber(attributes.value(QLatin1String("bpm")));
        // A missing or unreadable length becomes 0, which folderText leaves out when writing. The
        // tempo stays an empty optional instead.
        song.duration = attributeNumber(attributes.value(QLatin1String("songlength"))).value_or(0.0);
        songs.append(std::move(song));
    }
}

// Writes the value as it stands, so text from outside must go through escapeXmlAttribute first.
void appendAttribute(QString &line, QLatin1String name, const QString &value)
{
    line += QLatin1Char(' ');
    line += name;
    line += QLatin1String("=\"");
    line += value;
    line += QLatin1Char('"');
}

} // namespace

std::optional<double> attributeNumber(QStringView text)
{
    // strtod would skip leading white space, so such text is refused here.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    // A NUL would end the C string early, and characters outside Latin-1 do not survive the
    // conversion. Comparing with the text converted back finds the latter.
    if (bytes.contains('\0') || text.toString() != QString::fromLatin1(bytes))
        return std::nullopt;
    char *end = nullptr;
    // Under a locale with a decimal comma, plain strtod could stop at the point in "128.5"; the C
    // locale reads it everywhere.
    const double value = strtod_l(bytes.constData(), &end, cNumberLocale());
    // The number must use up the whole text: "128.5" is accepted, "128.5 BPM" is not.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

namespace {

QString databasePath(const std::optional<QString> &folder)
{
    const QString base = folder ? *folder : platform::virtualDJFolder(platform::realHomeDirectory());
    return base + QStringLiteral("/database.xml");
}

void readDatabaseInto(QXmlStreamReader &xml, QHash<QString, VDJTrackInfo> &result)
{
    // insert replaces an existing entry, so the last song with a path wins.
    readDatabase(xml, [&](const QString &path, const VDJTrackInfo &info) { result.insert(path, info); });
}

// A path the file names twice keeps its first place and its last values, as
// the table by path does.
void readDatabaseInto(QXmlStreamReader &xml, QList<VDJDatabaseEntry> &result)
{
    // Holds each path's index in result rather than a pointer, since appending may move the
    // elements. For the paths a, b, a the result is a with its second values, then b.
    QHash<QString, qsizetype> at;
    readDatabase(xml, [&](const QString &path, const VDJTrackInfo &info) {
        const auto known = at.constFind(path);
        if (known != at.constEnd()) {
            result[*known].info = info;
            return;
        }
        at.insert(path, result.size());
        result.append({path, info});
    });
}

template <typename Result>
Result parseDatabaseAs(const QByteArray &xml)
{
    Result result;
    QXmlStreamReader reader(xml);
    // Result selects the readDatabaseInto overload, so a new result type needs an overload of its
    // own.
    readDatabaseInto(reader, result);
    return result;
}

template <typename Result>
Result loadDatabaseAs(const std::optional<QString> &folder)
{
    Result result;
    QFile file;
    // A returned problem means that the file was not opened. The result is then empty, which a
    // caller cannot tell from a database without songs.
    if (platform::openRegularFile(file, databasePath(folder), platform::kLibraryFileCap))
        return result;
    // Reads from the open file piece by piece, so the XML is never held in memory as one block.
    QXmlStreamReader reader(&file);
    readDatabaseInto(reader, result);
    return result;
}

} // namespace

QHash<QString, VDJTrackInfo> parseDatabase(const QByteArray &xml)
{
    return parseDatabaseAs<QHash<QString, VDJTrackInfo>>(xml);
}

QHash<QString, VDJTrackInfo> loadDatabase(const std::optional<QString> &folder)
{
    return loadDatabaseAs<QHash<QString, VDJTrackInfo>>(folder);
}

QList<VDJDatabaseEntry> parseDatabaseInOrder(const QByteArray &xml)
{
    return parseDatabaseAs<QList<VDJDatabaseEntry>>(xml);
}

QList<VDJDatabaseEntry> loadDatabaseInOrder(const std::optional<QString> &folder)
{
    return loadDatabaseAs<QList<VDJDatabaseEntry>>(folder);
}

QList<VDJFolderSong> parseFolder(const QByteArray &xml)
{
    QList<VDJFolderSong> songs;
    QXmlStreamReader reader(xml);
    readSongs(reader, songs);
    return songs;
}

// Gives an empty list when the file cannot be opened and a partial one when the XML breaks off.
// Writing such a result back would lose songs.
QList<VDJFolderSong> readFolder(const QString &path)
{
    QList<VDJFolderSong> songs;
    QFile file;
    if (platform::openRegularFile(file, path, platform::kListFileCap))
        return songs;
    QXmlStreamReader reader(&file);
    readSongs(reader, songs);
    return songs;
}

DJResult<QList<VDJFolderSong>> readCompleteFolder(const QString &path)
{
    const QString what = localizedString(QStringLiteral("dj_virtualdj_list_unreadable"));
    QFile file;
    if (const std::optional<platform::RegularFileCheck> problem = platform::openRegularFile(file, path, platform::kListFileCap)) {
        // A missing list counts as empty, so adding a track to it starts a new file. Other
        // problems are errors.
        if (problem->problem == platform::RegularFileProblem::missing)
            return QList<VDJFolderSong>();
        return fileError(what, path, problem->reason);
    }
    QList<VDJFolderSong> songs;
    QXmlStreamReader reader(&file);
    readSongs(reader, songs);
    // readSongs simply stops at broken XML. Without this test, a file cut off in the middle would
    // pass for a shorter list and the next edit would drop the rest.
    if (reader.hasError())
        return fileError(what, path, localizedString(QStringLiteral("dj_file_line_error")).arg(reader.lineNumber()).arg(reader.errorString()));
    if (file.error() != QFileDevice::NoError)
        return fileError(what, path, file.errorString());
    return songs;
}

QByteArray folderHeader()
{
    // Opens the VirtualFolder element that folderText closes; the two must stay in step.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualFolder noDuplicates=\"yes\">\n");
}

QByteArray folderText(const QList<VDJFolderSong> &songs)
{
    QString body;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const VDJFolderSong &song = songs.at(i);
        QString line = QStringLiteral("\t<song");
        appendAttribute(line, QLatin1String("path"), escapeXmlAttribute(song.path));
        // Optional attributes are written only when they hold something, so a song known by path
        // alone becomes a line with path and idx.
        if (!song.artist.isEmpty())
            appendAttribute(line, QLatin1String("artist"), escapeXmlAttribute(song.artist));
        if (!song.title.isEmpty())
            appendAttribute(line, QLatin1String("title"), escapeXmlAttribute(song.title));
        if (!song.remix.isEmpty())
            appendAttribute(line, QLatin1String("remix"), escapeXmlAttribute(song.remix));
        // QString::number writes a decimal point in any locale, which attributeNumber can read
        // back: 128 becomes "128.000".
        if (song.bpm)
            appendAttribute(line, QLatin1String("bpm"), QString::number(*song.bpm, 'f', 3));
        if (!song.key.isEmpty())
            appendAttribute(line, QLatin1String("key"), escapeXmlAttribute(song.key));
        if (song.duration > 0)
            appendAttribute(line, QLatin1String("songlength"), QString::number(song.duration, 'f', 1));
        // The index is the place in the list, counted from 0, so inserting or reordering renumbers
        // the songs.
        appendAttribute(line, QLatin1String("idx"), QString::number(i));
        line += QLatin1String(" />\n");
        body += line;
    }
    return folderHeader() + body.toUtf8() + QByteArrayLiteral("</VirtualFolder>\n");
}

DJStatus writeFolder(const QList<VDJFolderSong> &songs, const QString &path)
{
    // Makes no backup itself; a caller that wants to keep the old list has to copy it before this
    // call.
    return writeFileAtomically(path, folderText(songs));
}

QString listFolder(const QString &home)
{
    return childPath(home, QStringLiteral("MyLists"));
}

namespace {

DJBridgeError orderFileError(const QString &path, const QString &reason)
{
    return fileError(localizedString(QStringLiteral("dj_virtualdj_order_unreadable")), path, reason);
}

} // namespace

// An empty optional means the name was already listed and nothing was written. Otherwise the
// result is that of writeDJFile.
DJResult<std::optional<ReplacedFile>> addToOrderFile(const QString &lists, const QString &fileName)
{
    const QString orderPath = lists + QStringLiteral("/order");
    QStringList entries;
    QString separator = QStringLiteral("\n");
    QFile order;
    if (const std::optional<platform::RegularFileCheck> problem = platform::openRegularFile(order, orderPath, platform::kListFileCap)) {
        // A missing order file is normal and starts a new one. Any other problem ends here, before
        // anything is written over entries that could not be read.
        if (problem->problem != platform::RegularFileProblem::missing)
            return orderFileError(orderPath, problem->reason);
    } else {
        const QByteArray bytes = order.readAll();
        if (order.error() != QFileDevice::NoError)
            return orderFileError(orderPath, order.errorString());
        // Closed before writeDJFile replaces the file at this path.
        order.close();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        // Not UTF-8: not ours to read; writeDJFile keeps it aside before the
        // new order file with this list replaces it.
        if (!decoder.hasError()) {
            // A file written on Windows keeps its line ends.
            if (text.contains(QLatin1String("\r\n")))
                separator = QStringLiteral("\r\n");
            // Skipping empty parts drops the one after a final line end: "A\r\nB\r\n" gives A and
            // B. With C added, the file becomes "A\r\nB\r\nC", without a line end after the last
            // name.
            entries = text.split(separator, Qt::SkipEmptyParts);
            if (entries.contains(fileName))
                return std::optional<ReplacedFile>();
        }
    }
    // New lists go to the end, so the existing order stays as it was.
    entries.append(fileName);
    return writeDJFile(orderPath, entries.join(separator).toUtf8());
}

} // namespace jukora::djsoftware::vdjfiles
