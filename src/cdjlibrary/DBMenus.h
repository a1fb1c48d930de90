#pragma once

#include "cdjlink/CDJRecords.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace jukora::cdjlink {

// One row of a menu the database server offers: a track, a playlist, a menu
// entry or one line of a track's data.
struct CDJMenuItem {
    quint32 parent = 0;  // track rows: the identifier of the value in the second column
    quint32 id = 0;
    QString label1;
    QString label2;
    int itemType = 0;
    quint32 artId = 0;
    std::shared_ptr<const CDJTrack> track;  // shared by the rows of every list built from one lookup
    bool isTitle = false;
    bool isTrackInfo = false;
    bool isMeta = false;
    int pos = 0;
    std::optional<quint32> f8Override;  // replaces artId in the rendered row
    QString sortKey;
    std::optional<qint64> sortNum;

    // The row of one track for a sort entry (0: none) and the default second column.
    static CDJMenuItem trackRow(std::shared_ptr<const CDJTrack> track, qint64 sortId, CDJColumn defaultColumn);
    static CDJMenuItem trackRow(const CDJTrack &track, qint64 sortId, CDJColumn defaultColumn)
    {
        return trackRow(std::make_shared<const CDJTrack>(track), sortId, defaultColumn);
    }
    // Stable identifier of an artist, album or genre name (0 for none).
    static quint32 nameId(const QString &name);
    // The players' code of a key name ("Am" → 15), 0 when unknown.
    static quint32 keyCode(const QString &key);
    // The row order: numeric keys when both rows have one, else the text keys.
    static bool sortsBefore(const CDJMenuItem &a, const CDJMenuItem &b, const QCollator &collator);
};

// A track row's item type for a column: the column's code in the high byte, 0x04 below.
int columnItemType(CDJColumn column);

// Stable sorts of the menus, by the collation of the user's locale.
void sortRowsInPlace(QList<CDJMenuItem> &rows, const QCollator &collator);

// Orders tracks by title; keeps the collation keys of the titles it has seen,
// so that the library's titles are keyed once, not at every request.
class CDJTitleOrder final {
public:
    explicit CDJTitleOrder(QCollator collator) : m_collator(std::move(collator)) {}
    const QCollator &collator() const { return m_collator; }
    void sortInPlace(QList<std::shared_ptr<const CDJTrack>> &tracks);

private:
    static constexpr qsizetype kMaxKeys = 100000;
    QCollator m_collator;
    QHash<QString, QCollatorSortKey> m_keys;
};

// The collation the menus sort with: the user's locale, case- and accent-sensitive, digits as characters.
QCollator menuCollator();

} // namespace jukora::cdjlink
