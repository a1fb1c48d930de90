/*
 * Turns a flat list of playlists and folders into tree rows and search hits. The constructor
 * indexes, sorts and ranks the list once; after that nodes are referred to by their position in
 * m_playlists, so the other tables hold only while that list keeps its order. items() walks from
 * the top level down through the expanded folders and leaves out those found to hold nothing
 * importable. searchResults() passes over the tree and goes through the flat list, ordering its
 * hits by the ranks.
 */
#include "PlaylistTree.h"

#include <QCollator>

#include <algorithm>

namespace jukora::library {

PlaylistTree::PlaylistTree(QList<RekordboxPlaylist> playlists)
    : m_playlists(std::move(playlists))
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_foldedNames.reserve(m_playlists.size());
    for (qsizetype i = 0; i < m_playlists.size(); ++i) {
        const RekordboxPlaylist &node = m_playlists.at(i);
        m_foldedNames.append(node.name.normalized(QString::NormalizationForm_C).toCaseFolded());
        // With a repeated id, find() gives the first node; the later ones still get their own rows
        // and search hits.
        if (!m_firstById.contains(node.id))
            m_firstById.insert(node.id, i);
        if (isImportable(node))
            ++m_importableCount;
        // A node whose parent id matches no folder is not moved to the top level: items() does not
        // reach it, but a search can.
        if (!node.parentId || *node.parentId == u"root")
            m_topLevel.append(i);
        if (node.parentId)
            m_children[*node.parentId].append(i);
    }
    // One collation key per node, so sorting does not ask the collator again.
    QList<QCollatorSortKey> keys;
    keys.reserve(m_playlists.size());
    for (const RekordboxPlaylist &node : std::as_const(m_playlists))
        keys.append(collator.sortKey(node.name.toCaseFolded())); // also where the locale has no collation
    // Numbered nodes come first, by sequence, then the others by name; ties keep the list's order.
    // Sequences 2, none ("b"), none ("A"), 1 come out as 1, 2, "A", "b".
    auto sortSiblings = [&](QList<qsizetype> &list) {
        std::stable_sort(list.begin(), list.end(), [&](qsizetype a, qsizetype b) {
            const std::optional<qint64> &sa = m_playlists.at(a).sequence;
            const std::optional<qint64> &sb = m_playlists.at(b).sequence;
            if (sa && sb)
                return *sa < *sb;
            if (sa || sb)
                return bool(sa);
            return keys.at(a).compare(keys.at(b)) < 0;
        });
    };
    sortSiblings(m_topLevel);
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        sortSiblings(it.value());
    // Sibling ranks, so the search results sort without the collator again.
    QList<qsizetype> all(m_playlists.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        all[i] = i;
    sortSiblings(all);
    m_rank.resize(m_playlists.size());
    // Inverts the sorted order: if all is {3, 0, 2, 1}, m_rank becomes {1, 3, 2, 0}, so a node's
    // index gives its place directly.
    for (qsizetype r = 0; r < all.size(); ++r)
        m_rank[all.at(r)] = r;
}

bool PlaylistTree::isImportable(const RekordboxPlaylist &node)
{
    return !node.isFolder && node.trackCount >= 1 && !node.name.isEmpty();
}

const RekordboxPlaylist *PlaylistTree::find(const QString &id) const
{
    const auto it = m_firstById.constFind(id);
    return it == m_firstById.constEnd() ? nullptr : &m_playlists.at(it.value());
}

bool PlaylistTree::folderHasImportablePlaylist(const QString &folderId) const
{
    QSet<QString> visiting;
    return computeHasImportable(folderId, visiting);
}

bool PlaylistTree::computeHasImportable(const QString &folderId, QSet<QString> &visiting) const
{
    // The answer is kept per folder id, so a const call may write to m_holdsImportable and drawing
    // the rows again does not walk the subtree again.
    const auto known = m_holdsImportable.constFind(folderId);
    if (known != m_holdsImportable.constEnd())
        return known.value();
    if (visiting.contains(folderId))
        return false; // a cycle of parents: nothing new below
    visiting.insert(folderId);
    bool found = false;
    for (qsizetype child : m_children.value(folderId)) {
        const RekordboxPlaylist &node = m_playlists.at(child);
        if (isImportable(node) || (node.isFolder && computeHasImportable(node.id, visiting))) {
            found = true;
            break;
        }
    }
    visiting.remove(folderId);
    m_holdsImportable.insert(folderId, found);
    return found;
}

QList<PlaylistTreeItem> PlaylistTree::items(const QSet<QString> &expandedFolderIds) const
{
    QList<PlaylistTreeItem> out;
    QSet<QString> openPath;
    appendItems(m_topLevel, 0, expandedFolderIds, openPath, out);
    return out;
}

void PlaylistTree::appendItems(const QList<qsizetype> &children, int depth, const QSet<QString> &expanded,
                               QSet<QString> &openPath, QList<PlaylistTreeItem> &out) const
{
    for (qsizetype index : children) {
        const RekordboxPlaylist &node = m_playlists.at(index);
        const bool shown = node.isFolder ? folderHasImportablePlaylist(node.id) : isImportable(node);
        if (!shown)
            continue;
        out.append({index, depth});
        // A folder already open on the way down gets a row but is not entered again, or a folder
        // listed under its own id would recurse without end. The id is taken out afterwards, so it
        // blocks only its own branch.
        if (node.isFolder && expanded.contains(node.id) && !openPath.contains(node.id)) {
            openPath.insert(node.id);
            appendItems(m_children.value(node.id), depth + 1, expanded, openPath, out);
            openPath.remove(node.id);
        }
    }
}

QList<qsizetype> PlaylistTree::searchResults(const QString &query) const
{
    QList<qsizetype> out;
    if (query.isEmpty())
        return out;
    // Must fold exactly as the constructor folds the names, or an accented letter typed as letter
    // plus combining mark would miss its composed form.
    const QString folded = query.normalized(QString::NormalizationForm_C).toCaseFolded();
    for (qsizetype i = 0; i < m_playlists.size(); ++i) {
        const RekordboxPlaylist &node = m_playlists.at(i);
        // Folders match by name alone, even those items() hides for holding nothing importable.
        if ((node.isFolder || isImportable(node)) && m_foldedNames.at(i).contains(folded))
            out.append(i);
    }
    std::stable_sort(out.begin(), out.end(), [this](qsizetype a, qsizetype b) { return m_rank.at(a) < m_rank.at(b); });
    return out;
}

} // namespace jukora::library
