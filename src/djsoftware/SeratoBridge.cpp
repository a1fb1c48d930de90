/*
 * Reads and writes Serato's crate files and finds the track playing now in its newest history
 * session. A playlist id is here the path of a crate file and a track id the path of a music file,
 * so changing a playlist means reading the crate's paths, editing the list and writing the whole
 * file back. History is read on a worker thread that races a timer, and the bytes are then parsed
 * on the waiting side.
 */
#include "SeratoBridge.h"

#include "djsoftware/CrateScan.h"
#include "djsoftware/DJFiles.h"
#include "djsoftware/Race.h"
#include "model/LocalizedString.h"
#include "platform/DJSoftwareFolders.h"
#include "platform/HomeDirectory.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace jukora::djsoftware {

namespace {

const QString kCrateHeaderText = QStringLiteral("/Serato ScratchLive Crate");

// A chunk is a four-byte tag, a four-byte big-endian length and the value. The length counts the
// value alone, without these eight bytes.
void appendChunkHeader(QByteArray &out, const char tag[4], quint32 length)
{
    out.append(tag, 4);
    char size[4];
    qToBigEndian(length, size);
    out.append(size, 4);
}

// Two bytes per UTF-16 unit, high byte first and without a terminator: "AB" becomes 00 41 00 42.
QByteArray utf16BigEndian(const QString &text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    qToBigEndian<quint16>(reinterpret_cast<const quint16 *>(text.utf16()), text.size(), out.data());
    return out;
}

quint32 bigEndianAt(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// The value of field k of a history entry, found from the entry's first byte.
std::optional<QString> historyField(const QByteArray &entry, quint8 k)
{
    const qsizetype size = entry.size();
    const char *data = entry.constData();
    // A field is its number in four bytes, a length in four bytes, then the value. The scan tries
    // each byte offset and takes the first fit; a length of zero or one running past the entry is
    // passed over. The bound leaves room for the eight header bytes and at least one byte of
    // value, so the reads stay inside the entry.
    for (qsizetype j = 0; j < size - 8; ++j) {
        if (data[j] != 0 || data[j + 1] != 0 || data[j + 2] != 0 || quint8(data[j + 3]) != k)
            continue;
        const quint32 n = bigEndianAt(entry, j + 4);
        if (n > 0 && j + 8 + qsizetype(n) <= size)
            return decodeCrateText(data + j + 8, n);
    }
    return std::nullopt;
}

// The leading decimal number of a name, when it has one.
std::optional<qulonglong> leadingNumber(const QString &name)
{
    qsizetype digits = 0;
    // Eighteen digits fit into 64 bits, so the conversion cannot overflow. The limit to ASCII
    // leaves out digits of other scripts, which isDigit accepts as well.
    while (digits < name.size() && digits < 18 && name.at(digits).isDigit() && name.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0)
        return std::nullopt;
    return name.left(digits).toULongLong();
}

} // namespace

QString SeratoBridge::basePath() const
{
    if (!m_customBasePath.isEmpty())
        return m_customBasePath;
    return platform::seratoLibraryFolder(platform::realHomeDirectory());
}

QString SeratoBridge::crateFolder(const QString &seratoFolder)
{
    return childPath(seratoFolder, QStringLiteral("SubCrates"));
}

QByteArray SeratoBridge::makeCrateHeader()
{
    QByteArray out;
    const QByteArray text = utf16BigEndian(kCrateHeaderText);
    appendChunkHeader(out, "vrsn", quint32(text.size()));
    out += text;
    return out;
}

QByteArray SeratoBridge::makeTrackEntry(const QString &trackPath)
{
    const QByteArray path = utf16BigEndian(trackPath);
    QByteArray out;
    out.reserve(16 + path.size());
    // The outer chunk holds the whole inner one, so its length is the path plus the inner header's
    // 8 bytes: "/a.mp3" is 12 bytes, giving ptrk 12, otrk 20 and 28 bytes in all.
    appendChunkHeader(out, "otrk", quint32(8 + path.size()));
    appendChunkHeader(out, "ptrk", quint32(path.size()));
    out += path;
    return out;
}

QByteArray SeratoBridge::crateBytes(const QStringList &trackPaths)
{
    QByteArray out = makeCrateHeader();
    for (const QString &path : trackPaths)
        out += makeTrackEntry(path);
    return out;
}

DJResult<QStringList> SeratoBridge::readCrate(const QString &cratePath)
{
    QFile file;
    if (const std::optional<platform::RegularFileCheck> problem = platform::openRegularFile(file, cratePath, platform::kCrateFileCap)) {
        // A crate that does not exist reads as an empty one, so addTrack can start from nothing;
        // other problems are failures, or the following write would replace tracks that could not
        // be read.
        if (problem->problem == platform::RegularFileProblem::missing)
            return QStringList();
        return fileError(localizedString(QStringLiteral("dj_serato_crate_unreadable")), cratePath, problem->reason);
    }
    if (std::optional<QStringList> paths = readCratePaths(file))
        return std::move(*paths);
    return fileError(localizedString(QStringLiteral("dj_serato_crate_unreadable")), cratePath, file.errorString());
}

DJStatus SeratoBridge::writeCrate(const QString &cratePath, const QStringList &trackPaths)
{
    // The copy has to come first, while the old content is still at that path.
    keepBackupCopy(cratePath);
    return replaceFileExclusively(cratePath, crateBytes(trackPaths));
}

QStringList SeratoBridge::sortedSessionNames(QStringList names)
{
    // Compares by leading number, so that "9.session" comes before "10.session", which plain text
    // order would reverse. Equal numbers, or a name without one, fall back to text order.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const std::optional<qulonglong> na = leadingNumber(a);
        const std::optional<qulonglong> nb = leadingNumber(b);
        if (na && nb && *na != *nb)
            return *na < *nb;
        return a < b;
    });
    return names;
}

std::optional<DJNowPlaying> SeratoBridge::parseHistorySession(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    qsizetype last = -1;
    // Searches backwards because the last "oent" entry is the one wanted. Starting at size - 5
    // keeps the four compared bytes inside the data, and with fewer than five bytes the loop does
    // not run.
    for (qsizetype p = size - 5; p >= 0; --p) {
        if (std::memcmp(bytes.constData() + p, "oent", 4) == 0) {
            last = p;
            break;
        }
    }
    if (last < 0)
        return std::nullopt;
    const QByteArray entry = bytes.mid(last);
    // Field 6 is used as the title and is required; field 7, the artist, may be missing and is
    // then empty. The time in the answer is the moment of parsing, not one read from the session.
    const std::optional<QString> title = historyField(entry, 6);
    if (!title || title->isEmpty())
        return std::nullopt;
    const std::optional<QString> artist = historyField(entry, 7);
    return DJNowPlaying {*title, artist.value_or(QString()), QDateTime::currentDateTimeUtc()};
}

QCoro::Task<bool> SeratoBridge::isAvailable()
{
    co_return QFileInfo::exists(basePath());
}

QCoro::Task<DJResult<std::optional<DJNowPlaying>>> SeratoBridge::getCurrentlyPlaying()
{
    using Answer = std::optional<QByteArray>;
    const QString history = childPath(childPath(basePath(), QStringLiteral("History")), QStringLiteral("Sessions"));
    if (!QFileInfo::exists(history))
        co_return std::optional<DJNowPlaying>();
    QStringList names = QDir(history).entryList(QDir::Files | QDir::Hidden);
    names.removeIf([](const QString &name) { return !name.endsWith(QLatin1String(".session")); });
    // No sessions is an answer, not a failure, and the check also guards constLast below, which
    // needs a list that is not empty.
    if (names.isEmpty())
        co_return std::optional<DJNowPlaying>();
    const QString path = history + QLatin1Char('/') + sortedSessionNames(names).constLast();

    // A file on a stalled network volume must not hold now playing up: the
    // read runs on a worker and counts as nothing after the time-out.
    std::shared_ptr<Race<Answer>> race = Race<Answer>::make();
    QObject *mainContext = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([race, path, mainContext] {
        QFile file;
        Answer content;
        if (!platform::openRegularFile(file, path, platform::kHistoryFileCap))
            content = file.readAll();
        // Race has no locking, so the worker does not offer directly but queues the offer to the
        // application object's thread, where the timer fires too. Whichever comes second is
        // dropped, and the captured shared pointer keeps the race alive for it. A file that could
        // not be opened offers empty content, the same answer as the time-out.
        QMetaObject::invokeMethod(mainContext, [race, content = std::move(content)] { race->offer(content); },
                                  Qt::QueuedConnection);
    });
    QTimer::singleShot(m_historyReadTimeout, mainContext, [race] { race->offer(Answer()); });
    const Answer content = co_await race->wait();
    if (!content)
        co_return std::optional<DJNowPlaying>();
    co_return parseHistorySession(*content);
}

QCoro::Task<DJResult<QString>> SeratoBridge::createPlaylist(QString name)
{
    const QString crates = crateFolder(basePath());
    if (DJStatus made = ensureFolder(crates); !made)
        co_return made.error();
    const QString cratePath = crates + QStringLiteral("/Jukora%%") + cleanPlaylistFileName(name) + QStringLiteral(".crate");
    const QString parent = crates + QStringLiteral("/Jukora.crate");
    // Whatever is already at either name stays as it is (a link is never
    // followed to create a file elsewhere).
    if (DJStatus written = createFileIfMissing(parent, makeCrateHeader()); !written)
        co_return written.error();
    if (DJStatus written = createFileIfMissing(cratePath, makeCrateHeader()); !written)
        co_return written.error();
    // The path is the playlist id the other methods expect. If a crate of that name was already
    // there, its path is returned and its tracks stay.
    co_return cratePath;
}

QCoro::Task<DJStatus> SeratoBridge::addTrack(QString trackId, QString playlistId, qint64 position)
{
    DJResult<QStringList> read = readCrate(playlistId);
    if (!read)
        co_return read.error();
    QStringList paths = std::move(read).value();
    // Taking the track out first keeps it from appearing twice and turns a second add into a move.
    // The position applies to the shortened list: adding a at 2 to a, b, c gives b, c, a. Values
    // below zero or past the end are clamped to the nearest end.
    paths.removeAll(trackId);
    paths.insert(std::clamp<qint64>(position, 0, paths.size()), trackId);
    co_return writeCrate(playlistId, paths);
}

QCoro::Task<DJStatus> SeratoBridge::removeTrack(QString trackId, QString playlistId)
{
    DJResult<QStringList> read = readCrate(playlistId);
    if (!read)
        co_return read.error();
    QStringList paths = std::move(read).value();
    paths.removeAll(trackId);
    co_return writeCrate(playlistId, paths);
}

QCoro::Task<DJStatus> SeratoBridge::reorderPlaylist(QStringList trackIds, QString playlistId)
{
    // The given list becomes the crate's entire content without the old one being read, so a track
    // missing from trackIds drops out of the crate.
    co_return writeCrate(playlistId, trackIds);
}

QCoro::Task<DJResult<bool>> SeratoBridge::playlistExists(QString playlistId)
{
    co_return QFileInfo::exists(playlistId);
}

} // namespace jukora::djsoftware
