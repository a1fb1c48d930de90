#pragma once

#include "cdjlink/CDJRecords.h"

#include <QCollator>
#include <QList>
#include <QString>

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
    std::optional<CDJTrack> track;
    bool isTitle = false;
    bool isTrackInfo = false;
    bool isMeta = false;
    int pos = 0;
    std::optional<quint32> f8Override;  // replaces artId in the rendered row
    QString sortKey;
    std::optional<qint64> sortNum;

    // The row of one track for a sort entry (0: none) and the default second column.
    static CDJMenuItem trackRow(const CDJTrack &track, qint64 sortId, CDJColumn defaultColumn);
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
void sortTracksByTitleInPlace(QList<CDJTrack> &tracks, const QCollator &collator);

// The collation the menus sort with: the user's locale, case- and accent-sensitive, digits as characters.
QCollator menuCollator();

} // namespace jukora::cdjlink
