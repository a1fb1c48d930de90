#include "NfsFileService.h"

#include "cdjlink/CDJBytes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jukora::cdjlink {

namespace {

// NFS version 2 status values.
enum NfsStatus : quint32 {
    nfsOk = 0,
    nfsNoEntry = 2,
    nfsIoError = 5,
    nfsNotDirectory = 20,
    nfsReadOnly = 30,
};

constexpr qsizetype kHandlePrefix = 12;
constexpr quint32 kReadFileId = 7;

quint32 firstWord(const QByteArray &bytes)
{
    return readU32BE(0, bytes);
}

// A name as a client sends it: UTF-16 little-endian when its second byte is
// zero (some players send that), UTF-8 otherwise.
QString decodeName(const QByteArray &bytes)
{
    if (bytes.size() >= 4 && bytes.at(1) == '\0') {
        QByteArray units;
        units.reserve(bytes.size());
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            if (bytes.at(i) != '\0' || bytes.at(i + 1) != '\0')
                units.append(bytes.at(i)).append(bytes.at(i + 1));
        }
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder.decode(units);
    }
    return QString::fromUtf8(bytes);
}

quint32 timeWord(qint64 seconds)
{
    return quint32(std::clamp<qint64>(seconds, 0, std::numeric_limits<quint32>::max()));
}

} // namespace

QByteArray nfsFileHandle(const QString &virtualPath)
{
    return QCryptographicHash::hash(virtualPath.toUtf8(), QCryptographicHash::Sha256);
}

NfsFileService::NfsFileService(const NfsFileSource &source, qint64 maxRead, NfsLogSink log, Clock now)
    : m_source(source), m_maxRead(maxRead), m_log(std::move(log)), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return timeWord(QDateTime::currentSecsSinceEpoch()); };
}

NfsFileService::~NfsFileService()
{
    for (const OpenFile &file : m_open)
        ::close(file.fd);
}

int NfsFileService::openFile(const QString &path, const struct stat &now)
{
    const auto same = [&now](const OpenFile &file) {
        return file.device == quint64(now.st_dev) && file.inode == quint64(now.st_ino);
    };
    for (OpenFile &file : m_open) {
        if (file.path != path)
            continue;
        if (same(file)) {
            file.lastUse = ++m_uses;
            return file.fd;
        }
        ::close(file.fd);   // the path names another file now
        file = m_open.back();
        m_open.pop_back();
        break;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (qsizetype(m_open.size()) >= kOpenFiles) {
        const auto oldest = std::min_element(m_open.begin(), m_open.end(),
                                             [](const OpenFile &a, const OpenFile &b) { return a.lastUse < b.lastUse; });
        ::close(oldest->fd);
        m_open.erase(oldest);
    }
    m_open.push_back({path, fd, quint64(st.st_dev), quint64(st.st_ino), ++m_uses});
    return fd;
}

qint64 NfsFileService::maxReadFor(std::optional<qint64> maxDatagram, const NfsLogSink &log)
{
    const qint64 value = maxDatagram.value_or(9216);
    if (value > 16583)
        return 16384;
    log(QStringLiteral("WARN"), QStringLiteral("net.inet.udp.maxdgram=%1 → NFS-READ auf 8192 B begrenzt "
                                               "(sudo sysctl -w net.inet.udp.maxdgram=65535 erlaubt 16 KB)")
                                    .arg(value));
    return 8192;
}

NfsFileService::Resolved NfsFileService::resolveHandle(QByteArrayView handle) const
{
    if (handle.size() != kFileHandleSize)
        return {};
    const QByteArrayView prefix = handle.first(kHandlePrefix);
    if (std::all_of(prefix.begin(), prefix.end(), [](char c) { return c == '\0'; }))
        return {Resolved::Kind::root, {}, {}};
    const auto it = m_fhByPrefix.constFind(prefix.toByteArray());
    if (it == m_fhByPrefix.constEnd())
        return {};
    return {Resolved::Kind::file, it->virtualPath, it->filePath};
}

std::optional<NfsFileService::FileFacts> NfsFileService::fileFacts(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileFacts{quint64(st.st_size), timeWord(st.st_mtim.tv_sec)};
}

void NfsFileService::writeFileAttributes(XdrWriter &out, const FileFacts &facts, quint32 fileId) const
{
    out.word(1)                                // regular file
        .word(0x8124)                          // 0100444
        .word(1)                               // nlink
        .word(0)
        .word(0)                               // uid, gid
        .word(quint32(facts.size))             // low 32 bits
        .word(512)                             // blocksize
        .word(1)                               // rdev
        .word(quint32((facts.size + 511) / 512))
        .word(2)                               // fsid
        .word(fileId);
    for (int i = 0; i < 3; ++i)
        out.word(facts.mtime).word(0);
}

void NfsFileService::writeRootAttributes(XdrWriter &out) const
{
    const quint32 now = m_now();
    out.word(2)             // directory
        .word(0x41B6)       // 040666
        .word(1)
        .word(0)
        .word(0)
        .word(4096)
        .word(512)
        .word(1)
        .word(8)
        .word(2)
        .word(1);
    for (int i = 0; i < 3; ++i)
        out.word(now).word(0);
}

QByteArray NfsFileService::handleNfs(quint32 xid, quint32 procedure, const QByteArray &arguments)
{
    switch (procedure) {
    case 1:
        return getattr(xid, arguments);
    case 2:
    case 8:
    case 9:
    case 10:
    case 14:
        return refuseWrite(xid, procedure);
    case 4:
        return lookup(xid, arguments);
    case 6:
        return read(xid, arguments);
    case 16:
        return readdir(xid, arguments);
    case 17:
        return statfs(xid);
    default:   // NULL, ROOT, READLINK, WRITECACHE, RENAME, LINK, SYMLINK, RMDIR and unknown ones
        return rpcReply(xid).take();
    }
}

QByteArray NfsFileService::getattr(quint32 xid, const QByteArray &arguments)
{
    XdrReader args(arguments);
    const Resolved resolved = resolveHandle(args.handle());
    XdrWriter reply = rpcReply(xid);
    if (resolved.kind == Resolved::Kind::root) {
        reply.word(nfsOk);
        writeRootAttributes(reply);
        return reply.take();
    }
    const auto facts = resolved.kind == Resolved::Kind::file ? fileFacts(resolved.filePath) : std::nullopt;
    if (!facts)
        return reply.word(nfsNoEntry).take();
    reply.word(nfsOk);
    writeFileAttributes(reply, *facts, firstWord(nfsFileHandle(resolved.virtualPath)));
    return reply.take();
}

QByteArray NfsFileService::lookup(quint32 xid, const QByteArray &arguments)
{
    XdrReader args(arguments);
    const Resolved directory = resolveHandle(args.handle());
    const QString name = decodeName(args.opaque());
    const QString quoted = u'"' + printableForLog(name) + u'"';
    XdrWriter reply = rpcReply(xid);
    if (directory.kind != Resolved::Kind::root) {
        log(QStringLiteral("LOOKUP %1 in unbekanntem Handle → NOENT").arg(quoted));
        return reply.word(nfsNoEntry).take();
    }
    const auto track = m_source.trackNamed(name);
    if (!track)
        return reply.word(nfsNoEntry).take();

    const auto servedPath = servable::trackFile(track->filePath);
    const auto facts = servedPath ? fileFacts(*servedPath) : std::nullopt;
    if (!facts) {
        if (servedPath || !QFileInfo::exists(track->filePath))
            log(QStringLiteral("LOOKUP %1 → Datei fehlt: %2").arg(quoted, track->filePath));
        else
            log(QStringLiteral("LOOKUP %1 → keine Audiodatei, nicht freigegeben: %2").arg(quoted, track->filePath));
        return reply.word(nfsNoEntry).take();
    }

    const QString virtualPath = u'/' + track->fileName();
    const QByteArray handle = nfsFileHandle(virtualPath);
    m_fhByPrefix.insert(handle.first(kHandlePrefix), {virtualPath, *servedPath});
    log(QStringLiteral("LOOKUP %1 → %2 (%3 B)").arg(quoted, QFileInfo(track->filePath).fileName()).arg(facts->size));

    reply.word(nfsOk).fixed(handle);
    writeFileAttributes(reply, *facts, firstWord(handle));
    return reply.take();
}

QByteArray NfsFileService::read(quint32 xid, const QByteArray &arguments)
{
    XdrReader args(arguments);
    const Resolved resolved = resolveHandle(args.handle());
    const quint32 offset = args.word();
    const quint32 count = args.word();
    XdrWriter reply = rpcReply(xid);
    if (resolved.kind != Resolved::Kind::file)
        return reply.word(nfsNoEntry).take();

    const qint64 length = std::min<qint64>(count, m_maxRead);
    struct stat now {};
    if (::stat(QFile::encodeName(resolved.filePath).constData(), &now) != 0 || !S_ISREG(now.st_mode))
        return reply.word(nfsIoError).take();
    const int fd = openFile(resolved.filePath, now);
    if (fd < 0)
        return reply.word(nfsIoError).take();

    // The data is read straight into the reply, behind its length word.
    const FileFacts facts {quint64(now.st_size), timeWord(now.st_mtim.tv_sec)};
    reply.reserve(reply.bytes().size() + 4 + 68 + 4 + xdrPadded(length));
    reply.word(nfsOk);
    writeFileAttributes(reply, facts, kReadFileId);
    const qsizetype lengthAt = reply.bytes().size();
    QByteArray bytes = reply.take();
    bytes.resize(lengthAt + 4 + length);
    char *data = bytes.data() + lengthAt + 4;
    qint64 got = 0;
    bool ok = true;
    while (got < length) {
        const ssize_t n = ::pread(fd, data + got, size_t(length - got), off_t(offset) + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += n;
    }
    if (!ok) {
        bytes.truncate(lengthAt - 68);   // header and status only
        writeU32BE(nfsIoError, lengthAt - 68 - 4, bytes);
        return bytes;
    }
    bytes.truncate(lengthAt + 4 + got);
    bytes.append(xdrPadded(got) - got, '\0');
    writeU32BE(quint32(got), lengthAt, bytes);

    if (offset == 0)
        log(QStringLiteral("READ %1 startet (count=%2)").arg(QFileInfo(resolved.filePath).fileName()).arg(length));
    return bytes;
}

QByteArray NfsFileService::readdir(quint32 xid, const QByteArray &arguments)
{
    XdrReader args(arguments);
    const Resolved directory = resolveHandle(args.handle());
    const quint32 cookie = args.word();
    const quint32 count = args.word();
    XdrWriter reply = rpcReply(xid);
    if (directory.kind != Resolved::Kind::root)
        return reply.word(nfsNotDirectory).take();

    QStringList names;
    const QList<NfsTrackFile> tracks = m_source.tracks();
    names.reserve(tracks.size());
    for (const NfsTrackFile &track : tracks)
        names.append(track.fileName());
    std::sort(names.begin(), names.end());

    const qint64 budget = count >= 1024 && count <= 8000 ? count : 8000;
    reply.word(nfsOk);
    qint64 used = 0;
    qint64 index = cookie;
    for (; index < names.size(); ++index) {
        const QByteArray name = names.at(index).toUtf8();
        const qint64 cost = 16 + xdrPadded(name.size());
        if (index > qint64(cookie) && used + cost > budget)
            break;
        used += cost;
        reply.word(1).word(quint32(index + 2)).opaque(name).word(quint32(index + 1));
    }
    reply.word(0).word(index >= names.size() ? 1 : 0);
    log(QStringLiteral("READDIR cookie=%1 → %2 Einträge").arg(cookie).arg(names.size()));
    return reply.take();
}

QByteArray NfsFileService::statfs(quint32 xid)
{
    XdrWriter reply = rpcReply(xid);
    reply.word(nfsOk).word(quint32(m_maxRead)).word(512).word(32000000).word(16000000).word(16000000);
    return reply.take();
}

QByteArray NfsFileService::refuseWrite(quint32 xid, quint32 procedure)
{
    log(QStringLiteral("Schreibversuch proc %1 → EROFS").arg(procedure));
    return rpcReply(xid).word(nfsReadOnly).take();
}

} // namespace jukora::cdjlink
