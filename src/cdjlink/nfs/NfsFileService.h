#pragma once

#include "NfsFileSource.h"
#include "NfsPrograms.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

struct stat;

namespace jukora::cdjlink {

// The read-only NFS version 2 program: one flat directory (the root) with one
// file <id>.<type> per track of the file source. A track's handle is the
// SHA-256 of its virtual path "/<id>.<type>", so it survives restarts; the
// handle table maps the first 12 bytes of each handle given out by LOOKUP back
// to the file. Runs on the link thread, one call at a time.
class NfsFileService {
public:
    // Seconds since 1970 as the protocol's 32-bit time word.
    using Clock = std::function<quint32()>;

    // Files kept open between READs (a player reads its track in 16 KB steps).
    static constexpr int kOpenFiles = 8;

    NfsFileService(const NfsFileSource &source, qint64 maxRead, NfsLogSink log, Clock now = {});
    ~NfsFileService();
    NfsFileService(const NfsFileService &) = delete;
    NfsFileService &operator=(const NfsFileService &) = delete;

    // Answers one call of program 100003, whatever its version.
    QByteArray handleNfs(quint32 xid, quint32 procedure, const QByteArray &arguments);

    struct Resolved {
        enum class Kind { none, root, file };
        Kind kind = Kind::none;
        QString virtualPath;
        QString filePath;
    };
    Resolved resolveHandle(QByteArrayView handle) const;

    qint64 maxRead() const { return m_maxRead; }

    // The largest READ reply data for the system's datagram limit (Linux has
    // no setting below the IPv4 maximum; nothing means it could not be read).
    // Logs a warning when reads must stay at 8192 bytes.
    static qint64 maxReadFor(std::optional<qint64> maxDatagram, const NfsLogSink &log);

private:
    struct FileFacts {
        quint64 size = 0;
        quint32 mtime = 0;
    };
    static std::optional<FileFacts> fileFacts(const QString &path);
    // A descriptor of the file that `path` names now (the one `now` was read
    // from): kept open while the path names the same file, reopened when it
    // was replaced; -1 when it cannot be opened as a regular file.
    int openFile(const QString &path, const struct stat &now);

    void writeFileAttributes(XdrWriter &out, const FileFacts &facts, quint32 fileId) const;
    void writeRootAttributes(XdrWriter &out) const;

    QByteArray getattr(quint32 xid, const QByteArray &arguments);
    QByteArray lookup(quint32 xid, const QByteArray &arguments);
    QByteArray read(quint32 xid, const QByteArray &arguments);
    QByteArray readdir(quint32 xid, const QByteArray &arguments);
    QByteArray statfs(quint32 xid);
    QByteArray refuseWrite(quint32 xid, quint32 procedure);

    void log(const QString &message) const { m_log(QStringLiteral("NFS"), message); }

    const NfsFileSource &m_source;
    qint64 m_maxRead = 8192;
    NfsLogSink m_log;
    Clock m_now;
    struct Entry {
        QString virtualPath;
        QString filePath;
    };
    QHash<QByteArray, Entry> m_fhByPrefix;
    struct OpenFile {
        QString path;
        int fd = -1;
        quint64 device = 0;
        quint64 inode = 0;
        quint64 lastUse = 0;
    };
    std::vector<OpenFile> m_open;
    quint64 m_uses = 0;
};

// The file handle of a virtual path: its SHA-256 digest.
QByteArray nfsFileHandle(const QString &virtualPath);

} // namespace jukora::cdjlink
