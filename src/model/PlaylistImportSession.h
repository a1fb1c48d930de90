#pragma once

// The state of one playlist import that the match screens show and change.
// Lives on the main thread.

#include "model/SpotifyTrack.h"

#include <QList>
#include <QObject>
#include <QString>

namespace jukora {

class PlaylistImportSession : public QObject {
    Q_OBJECT
    // Name of the playlist being imported.
    Q_PROPERTY(QString playlistName READ playlistName WRITE setPlaylistName NOTIFY playlistNameChanged)
    // Display name of its owner.
    Q_PROPERTY(QString playlistOwner READ playlistOwner WRITE setPlaylistOwner NOTIFY playlistOwnerChanged)
    // Number of tracks of the playlist.
    Q_PROPERTY(qint64 totalTracks READ totalTracks WRITE setTotalTracks NOTIFY totalTracksChanged)
    // Counters over the results, worked out on every read.
    Q_PROPERTY(qint64 exactMatchCount READ exactMatchCount NOTIFY resultsChanged)
    Q_PROPERTY(qint64 fuzzyMatchCount READ fuzzyMatchCount NOTIFY resultsChanged)
    Q_PROPERTY(qint64 multipleMatchCount READ multipleMatchCount NOTIFY resultsChanged)
    Q_PROPERTY(qint64 notFoundCount READ notFoundCount NOTIFY resultsChanged)
    Q_PROPERTY(qint64 confirmedCount READ confirmedCount NOTIFY resultsChanged)

public:
    explicit PlaylistImportSession(QObject *parent = nullptr);

    QString playlistName() const { return m_playlistName; }
    void setPlaylistName(const QString &name);
    QString playlistOwner() const { return m_playlistOwner; }
    void setPlaylistOwner(const QString &owner);
    qint64 totalTracks() const { return m_totalTracks; }
    void setTotalTracks(qint64 count);

    // One result per streaming track, in track order. Every assignment tells
    // the readers, also of an equal list; change one result by assigning the list.
    const QList<PlaylistMatchResult> &results() const { return m_results; }
    void setResults(QList<PlaylistMatchResult> results);
    // Adds results at the end without copying the list: resultsAppended
    // (first index, count), then resultsChanged.
    void appendResults(const QList<PlaylistMatchResult> &results);
    // Replaces the result at an index: resultReplaced(index), then resultsChanged.
    void replaceResult(qsizetype index, PlaylistMatchResult result);

    qint64 exactMatchCount() const;
    qint64 fuzzyMatchCount() const;
    qint64 multipleMatchCount() const;
    qint64 notFoundCount() const;
    qint64 confirmedCount() const; // results holding a confirmed track, whatever their status

Q_SIGNALS:
    void playlistNameChanged();
    void playlistOwnerChanged();
    void totalTracksChanged();
    void resultsChanged();
    void resultsAppended(qsizetype first, qsizetype count);
    void resultReplaced(qsizetype index);

private:
    qint64 countOf(MatchStatus::Kind kind) const;

    QString m_playlistName;
    QString m_playlistOwner;
    qint64 m_totalTracks = 0;
    QList<PlaylistMatchResult> m_results;
};

} // namespace jukora
