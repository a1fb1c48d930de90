#pragma once

// The list models of the library browser and the import screen. Rows are
// formatted here (durations, BPM, counts), so the QML delegates only lay out.

#include "PlaylistTree.h"

#include "model/DJLibrary.h"
#include "model/RekordboxTrack.h"
#include "model/Track.h"
#include "ui/RowListModel.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace jukora::library {

// A list model that shows its row count as `count`.
using ui::CountedListModel;

// Local tracks of a preview (RekordboxTrackRow).
class LocalTrackListModel : public CountedListModel {
    Q_OBJECT

public:
    enum Role { TitleRole = Qt::UserRole + 1, ArtistRole, GenreRole, BpmTextRole, KeyTextRole, DurationTextRole };

    using CountedListModel::CountedListModel;

    void setTracks(const QList<RekordboxTrack> &tracks);
    const QList<RekordboxTrack> &tracks() const { return m_tracks; }
    int count() const override { return int(m_tracks.size()); }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<RekordboxTrack> m_tracks;
};

// The rows of the import screen's playlist column: the tree or the search
// results. Marks (ticked, focused, open) follow the screen's state.
class PlaylistRowsModel : public CountedListModel {
    Q_OBJECT

public:
    enum Role {
        PlaylistIdRole = Qt::UserRole + 1,
        NameRole,
        TrackCountRole,
        DepthRole,
        IsFolderRole,
        IsOpenRole,
        IsCheckedRole,
        IsFocusedRole,
        TooLargeRole,
    };

    struct Marks {
        QSet<QString> checked;
        QSet<QString> expanded;
        std::optional<QString> focused;
    };

    using CountedListModel::CountedListModel;

    // The rows changed (new list, folders opened, search typed).
    void setRows(const PlaylistTree *tree, const QList<PlaylistTreeItem> &rows, const Marks &marks);
    // Only the marks changed: the rows stay, their roles are redrawn.
    void setMarks(const Marks &marks);
    int count() const override { return int(m_rows.size()); }
    const QList<PlaylistTreeItem> &rows() const { return m_rows; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const PlaylistTree *m_tree = nullptr;
    QList<PlaylistTreeItem> m_rows;
    Marks m_marks;
};

// The DJ's server libraries (LibraryRow).
class LibraryListModel : public CountedListModel {
    Q_OBJECT

public:
    enum Role { LibraryIdRole = Qt::UserRole + 1, NameRole, TrackCountTextRole, EventNamesRole };

    using CountedListModel::CountedListModel;

    void setLibraries(const QList<DJLibrary> &libraries, const QHash<qint64, QStringList> &eventNames);
    int count() const override { return int(m_libraries.size()); }
    Q_INVOKABLE int rowOf(qint64 libraryId) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<DJLibrary> m_libraries;
    QHash<qint64, QStringList> m_eventNames;
};

// The tracks of a server library (TrackRow). The model holds the whole list
// once and shows either all of it or the rows a filter picked, as indices
// into it, so a keystroke copies no track. The cover address comes from the
// enrichment cache when a row is drawn.
class ServerTrackListModel : public CountedListModel {
    Q_OBJECT

public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        GenreRole,
        BpmTextRole,
        KeyTextRole,
        DurationTextRole,
        RequestCountRole,
        HiddenRole,
        HasStreamingServiceRole, // present, even empty: the artwork shows
        StreamingServiceRole,
        ArtworkUrlRole,
    };

    using ArtworkLookup = std::function<std::optional<QString>(const Track &)>;

    explicit ServerTrackListModel(QObject *parent = nullptr) : CountedListModel(parent) {}

    void setArtworkLookup(ArtworkLookup lookup) { m_artwork = std::move(lookup); }
    // All of `tracks`, or only those at `shown` (ascending indices into it).
    void setTracks(const QList<Track> &tracks, std::optional<QList<qsizetype>> shown = std::nullopt);
    const Track &trackAt(int row) const { return m_tracks.at(m_shown ? m_shown->at(row) : row); }
    int count() const override { return int(m_shown ? m_shown->size() : m_tracks.size()); }
    // The enrichment cache changed: covers are looked up again.
    void refreshArtwork();

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Track> m_tracks; // shared with the screen's list, not copied
    std::optional<QList<qsizetype>> m_shown;
    ArtworkLookup m_artwork;
};

} // namespace jukora::library
