#pragma once

// The DJ's local music library, read from the library's XML export
// ("Library.xml", an Apple property list) at a path the DJ chooses: its
// playlists with their kinds and its songs (movies, podcasts, audiobooks and
// other media are left out). It only reads; the file is parsed once, off the
// main thread, and kept for the life of the process.
//
// Playlists and songs are identified by the decimal text of their 64-bit
// persistent id (the export writes it as 16 hexadecimal digits).

#include "model/AppleMusicTrack.h"
#include "model/RekordboxTrack.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::matching {

class ITunesLibraryError {
public:
    enum class Kind {
        denied,        // the file may not be read
        notFound,      // there is no file at the path
        invalidFormat, // not a library export, or broken XML
    };
    ITunesLibraryError(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) {}
    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    QString description() const;

private:
    Kind m_kind;
    QString m_detail;
};

// What one export holds, as read.
struct ITunesLibraryContents {
    struct Item {
        QString persistentId; // decimal
        QString title;
        std::optional<QString> artist;
        QString genre;
        qint64 totalTimeMs = 0;
        qint64 bpm = 0;
        std::optional<QString> location; // file path
        bool isSong = true;
    };
    struct Playlist {
        QString persistentId; // decimal
        QString name;
        bool isFolder = false;
        bool isSmart = false;
        bool isDistinguished = false;
        QList<qint64> trackIds; // the export's own track ids, in playlist order
    };
    QList<Item> items;             // in the order of the export
    QHash<qint64, qsizetype> byTrackId;
    QList<Playlist> playlists;
};

// Reads an export; the error says why it could not.
std::variant<ITunesLibraryContents, ITunesLibraryError> readITunesLibrary(const QString &path);

// The songs of a playlist of the library, or of the whole library for
// "__ALL__"; empty when no playlist has the id. Safe on any thread.
QList<RekordboxTrack> libraryTracks(const ITunesLibraryContents &library, const QString &playlistId);

class ITunesLibraryService : public QObject {
    Q_OBJECT

public:
    static constexpr auto kAllTracksId = "__ALL__";

    explicit ITunesLibraryService(QObject *parent = nullptr);
    ~ITunesLibraryService() override;

    static ITunesLibraryService &shared();

    bool isConnected() const { return m_library != nullptr; }

    // Reads the export at `path` unless the library open already was read
    // from that path as it is now (same modification time and size); another
    // path, or the file written anew, reads the file. On failure the service
    // is unconnected and the next call tries again. When calls overlap, the
    // latest one decides what is open.
    QCoro::Task<std::optional<ITunesLibraryError>> connect(QString path);

    QList<AppleMusicPlaylistInfo> playlists() const;
    // The songs of a playlist, or of the whole library for "__ALL__"; empty
    // when not connected or no playlist has the id.
    QList<RekordboxTrack> tracks(const QString &playlistId) const;
    // The library as read, shared: a worker may build tracks from it while
    // the service drops or reloads its own copy.
    std::shared_ptr<const ITunesLibraryContents> contents() const { return m_library; }
    // Forgets the library read, so that the next connect reads the file again
    // (after the DJ chose another export or made the file readable).
    void reset()
    {
        m_library.reset();
        m_libraryPath.clear();
        m_libraryStamp = {};
    }

private:
    // What tells one state of an export file from another.
    struct FileStamp {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &path);

    std::shared_ptr<const ITunesLibraryContents> m_library;
    QString m_libraryPath;    // where m_library was read from
    FileStamp m_libraryStamp; // the file as it was when it was read
    quint64 m_loads = 0;   // numbers the connect calls

};

// Where the library export is read from: the DJ's choice, stored under
// "musicLibraryExportPath", else the first that exists of the places where a
// library copied from a Mac keeps its export, else the usual one of them.
QString musicLibraryExportPath(platform::PreferencesStore &store);
void setMusicLibraryExportPath(platform::PreferencesStore &store, const QString &path);

} // namespace jukora::matching
