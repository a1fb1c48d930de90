#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace jukora::cdjlink {

struct CDJTrack;

// One tagged section of a rekordbox analysis file: the whole section,
// beginning with its tag (offset 0) and its header length (offset 4).
struct CDJAnlzSection {
    QString fourcc;
    QByteArray bytes;
    bool operator==(const CDJAnlzSection &) const = default;
};

// The parsed analysis files of the process, keyed by path. A file is read
// again when its modification time differs from the one it was read at;
// otherwise requests are served from memory. Thread-safe: the lock guards the
// map only, never a file read.
class CDJAnlzCache final {
public:
    // Analysis files are a few MB at most; anything larger is not read.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    static CDJAnlzCache &shared();

    // The sections in file order; empty for an empty path, an unreadable file
    // or one that is not an analysis file. Never fails.
    QList<CDJAnlzSection> sections(const QString &path);
    // The first section with exactly this tag.
    std::optional<CDJAnlzSection> section(const QString &path, const QString &fourcc);
    void clear();

    // Splits a whole analysis file into its sections (no file access).
    static QList<CDJAnlzSection> parse(const QByteArray &file);

private:
    struct Entry {
        double modified = 0;
        QList<CDJAnlzSection> sections;
    };
    QMutex m_lock;
    QHash<QString, Entry> m_cache;
};

// The blobs the database server sends for a track's analysis data; none when
// the track has no such file, the file or section is missing or too short.
// They read the files named by the track's "DAT" and "EXT" analysis entries.
std::optional<QByteArray> previewWaveform(const CDJTrack &track, CDJAnlzCache &cache = CDJAnlzCache::shared());
std::optional<QByteArray> detailWaveform(const CDJTrack &track, CDJAnlzCache &cache = CDJAnlzCache::shared());
std::optional<QByteArray> beatGrid(const CDJTrack &track, CDJAnlzCache &cache = CDJAnlzCache::shared());

struct CDJCueBlob {
    QByteArray bytes;
    int count = 0;
};
std::optional<CDJCueBlob> cueList(const CDJTrack &track, CDJAnlzCache &cache = CDJAnlzCache::shared());

// One 124-byte entry of the extended cue reply. hotCue 0 is a memory cue;
// `color` is the colour id of a memory cue or the colour code of a hot cue;
// a negative loopEnd marks a plain cue.
QByteArray cueEntry(quint32 hotCue, quint8 type, qint64 positionMs, qint64 loopEndMs, quint32 color);

} // namespace jukora::cdjlink
