#pragma once

#include "model/RekordboxTrack.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace jukora::library {

// One row of the playlist tree: the node's index in the list and its depth.
struct PlaylistTreeItem {
    qsizetype index = 0;
    int depth = 0;
    bool operator==(const PlaylistTreeItem &) const = default;
};

// The playlist and folder nodes of a source as a tree. Children are indexed
// by parent once, in sibling order (nodes with a sequence first, by sequence;
// then by name, case-insensitive for the locale; stable), and whether a
// folder holds an importable playlist somewhere below is answered once per
// folder. A node list whose parents form a cycle is shown without recursing
// into the cycle.
class PlaylistTree {
public:
    PlaylistTree() = default;
    explicit PlaylistTree(QList<RekordboxPlaylist> playlists);

    // Not a folder, at least one track, a name.
    static bool isImportable(const RekordboxPlaylist &node);

    const QList<RekordboxPlaylist> &playlists() const { return m_playlists; }
    const RekordboxPlaylist &at(qsizetype index) const { return m_playlists.at(index); }
    // The first node with the id.
    const RekordboxPlaylist *find(const QString &id) const;

    bool folderHasImportablePlaylist(const QString &folderId) const;
    // The shown rows: top-level nodes (no parent, or the parent "root"), each
    // open folder's children right after it, one level deeper; folders only
    // with an importable playlist below, other nodes only when importable.
    QList<PlaylistTreeItem> items(const QSet<QString> &expandedFolderIds) const;
    // Folders and importable playlists whose name contains the query
    // (case-insensitive, canonical composition), flat, in sibling order.
    QList<qsizetype> searchResults(const QString &query) const;
    qsizetype importableCount() const { return m_importableCount; }

private:
    void appendItems(const QList<qsizetype> &children, int depth, const QSet<QString> &expanded,
                     QSet<QString> &openPath, QList<PlaylistTreeItem> &out) const;
    bool computeHasImportable(const QString &folderId, QSet<QString> &visiting) const;

    QList<RekordboxPlaylist> m_playlists;
    QList<QString> m_foldedNames;      // NFC, case-folded, for the search
    QList<qsizetype> m_rank;           // each node's place in sibling order over all nodes
    QList<qsizetype> m_topLevel;
    QHash<QString, QList<qsizetype>> m_children;
    QHash<QString, qsizetype> m_firstById;
    qsizetype m_importableCount = 0;
    mutable QHash<QString, bool> m_holdsImportable;
};

} // namespace jukora::library
