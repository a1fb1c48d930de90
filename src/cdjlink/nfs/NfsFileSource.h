#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace jukora::cdjlink {

// One track as the file service offers it: the file <id>.<type> in the
// export's only directory, backed by an audio file on this computer.
struct NfsTrackFile {
    quint32 id = 0;
    QString fileType;   // the track's effective file type ("mp3", "flac", ...)
    QString filePath;   // absolute path of the audio file
    bool operator==(const NfsTrackFile &) const = default;

    QString fileName() const { return QString::number(id) + u'.' + fileType; }
};

// What the file service may serve: the tracks of the library shown to the
// players. Called on the link thread; implementations guard their own data.
class NfsFileSource {
public:
    virtual ~NfsFileSource() = default;

    // The track whose file name equals name exactly, or nothing.
    virtual std::optional<NfsTrackFile> trackNamed(const QString &name) const = 0;
    // Every track, in any order (a copy taken under the library's lock).
    virtual QList<NfsTrackFile> tracks() const = 0;
};

// A fixed list of tracks; tests, the benchmark and the stand-alone service use it.
class NfsFixedFileSource final : public NfsFileSource {
public:
    explicit NfsFixedFileSource(QList<NfsTrackFile> tracks = {}) : m_tracks(std::move(tracks)) {}

    std::optional<NfsTrackFile> trackNamed(const QString &name) const override;
    QList<NfsTrackFile> tracks() const override { return m_tracks; }

private:
    QList<NfsTrackFile> m_tracks;
};

// Which files the source may hand to a client on the network. The track list
// comes from the DJ's library cache, but nothing outside it should ever be
// readable: a track is served only as a regular file (after following links)
// whose own extension names an audio format, and artwork only from inside the
// cache's artwork folder.
namespace servable {

// The canonical path of filePath when it may be served as a track: it exists,
// is a regular file once every link is followed, and its resolved name ends in
// a known audio extension (case-insensitive). Nothing otherwise.
std::optional<QString> trackFile(const QString &filePath);

// The canonical path of filePath when it is a regular file inside
// artworkFolder (after following links on both), nothing otherwise.
std::optional<QString> artworkFile(const QString &filePath, const QString &artworkFolder);

// The audio extensions served, lower case.
const QList<QString> &audioExtensions();

} // namespace servable

} // namespace jukora::cdjlink
