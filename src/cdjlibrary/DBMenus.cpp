/*
 * Builds the rows of the players' menus from tracks and fixed entries, sorts them, and answers the
 * session's render requests. replyMenuAvailable parks a list of rows and answers with its count
 * only; a later 0x3000 request reaches renderMenu, which finds the parked list, cuts out the
 * window asked for and sends a header, one message per row and a footer. The parked lists, kept by
 * transaction, by menu number and as the latest one, are the state both steps share, so a list has
 * to be stored before its render comes in. Track rows hold on to their track, which lets
 * renderMenu rebuild them for another column.
 */
#include "DBMenus.h"
#include "DBSession.h"

#include "cdjlink/CDJLibrary.h"

#include "platform/LogText.h"

#include <QCryptographicHash>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace jukora::cdjlink {

namespace {

// Clamps instead of casting, because a plain cast would wrap: -1 becomes 0 rather than 4294967295.
quint32 u32Of(qint64 value)
{
    return quint32(std::clamp<qint64>(value, 0, 0xFFFFFFFFLL));
}

// The tempo is held in hundredths, so 12850 with the key "Am" reads "128.5 bpm - Am".
QString tempoText(const CDJTrack &track)
{
    QString text = QString::asprintf("%.1f bpm", double(track.bpm100) / 100.0);
    if (!track.key.isEmpty())
        text += QStringLiteral(" - ") + track.key;
    return text;
}

// The byte length the players expect in front of a label: UTF-16 units and
// terminator (and the two frame units of a wrapped label), two bytes each.
quint32 labelByteLength(const QString &label, bool wrapped)
{
    // Has to agree with encodeDbString, which puts no frame units around an empty text. "ABC"
    // counts 8 bytes plain and 12 wrapped, an empty label 2 bytes either way.
    if (wrapped)
        return label.isEmpty() ? 2 : quint32((label.size() + 3) * 2);
    return quint32((label.size() + 1) * 2);
}

} // namespace

int columnItemType(CDJColumn column)
{
    int code = 0;
    switch (column) {
    case CDJColumn::none:
        code = 0x00;
        break;
    case CDJColumn::artist:
        code = 0x07;
        break;
    case CDJColumn::album:
        code = 0x02;
        break;
    case CDJColumn::genre:
        code = 0x06;
        break;
    case CDJColumn::key:
        code = 0x0f;
        break;
    case CDJColumn::bpm:
        code = 0x0d;
        break;
    case CDJColumn::rating:
        code = 0x0a;
        break;
    case CDJColumn::time:
        code = 0x0b;
        break;
    case CDJColumn::label:
        code = 0x0e;
        break;
    case CDJColumn::comments:
        code = 0x23;
        break;
    case CDJColumn::color:
        code = 0x17;
        break;
    case CDJColumn::dateAdded:
        code = 0x2e;
        break;
    }
    // An artist column gives 0x0704 and no column 0x0004. The low byte 0x04 is what renderRow
    // later recognises a track row by.
    return (code << 8) | 0x04;
}

// The identifier is the first four digest bytes, read big-endian, without the top bit. It depends
// on the name's UTF-8 bytes alone, so it stays the same across runs and threads; upper and lower
// case give different ones.
quint32 CDJMenuItem::nameId(const QString &name)
{
    if (name.isEmpty())
        return 0;
    // A library repeats its artists, albums and genres: each thread keeps the names it has hashed.
    thread_local QHash<QString, quint32> known;
    if (const auto it = known.constFind(name); it != known.cend())
        return *it;
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    const quint32 v = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16)
                      | (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
    // The mask leaves out bit 0 too, so a remainder of 0 or 1 becomes 1 and 0 stays reserved for
    // "no name". 0x80000000, for example, gives 1.
    const quint32 id = (v & 0x7FFFFFFEu) == 0 ? 1 : v & 0x7FFFFFFFu;
    // Emptying the whole table bounds its memory and costs only new hashing, since an identifier
    // never depends on what is cached.
    if (known.size() >= 100000)
        known.clear();
    known.insert(name, id);
    return id;
}

// Looks up the trimmed name exactly as written, case included: " Am " gives 15, "am" gives 0. Both
// spellings of one pitch share a code, as "Abm" and "G#m" do with 1.
quint32 CDJMenuItem::keyCode(const QString &key)
{
    static const QHash<QString, quint32> codes {
        {QStringLiteral("Abm"), 1},  {QStringLiteral("G#m"), 1},  {QStringLiteral("B"), 2},
        {QStringLiteral("Ebm"), 3},  {QStringLiteral("D#m"), 3},  {QStringLiteral("F#"), 4},
        {QStringLiteral("Gb"), 4},   {QStringLiteral("Bbm"), 5},  {QStringLiteral("A#m"), 5},
        {QStringLiteral("Db"), 6},   {QStringLiteral("C#"), 6},   {QStringLiteral("Fm"), 7},
        {QStringLiteral("Ab"), 8},   {QStringLiteral("G#"), 8},   {QStringLiteral("Cm"), 9},
        {QStringLiteral("Eb"), 10},  {QStringLiteral("D#"), 10},  {QStringLiteral("Gm"), 11},
        {QStringLiteral("Bb"), 12},  {QStringLiteral("A#"), 12},  {QStringLiteral("Dm"), 13},
        {QStringLiteral("F"), 14},   {QStringLiteral("Am"), 15},  {QStringLiteral("C"), 16},
        {QStringLiteral("Em"), 17},  {QStringLiteral("G"), 18},   {QStringLiteral("Bm"), 19},
        {QStringLiteral("D"), 20},   {QStringLiteral("F#m"), 21}, {QStringLiteral("Gbm"), 21},
        {QStringLiteral("A"), 22},   {QStringLiteral("Dbm"), 23}, {QStringLiteral("C#m"), 23},
        {QStringLiteral("E"), 24},
    };
    // Blanks are spaces and tabs; line breaks stay and make the name unknown.
    qsizetype from = 0;
    qsizetype to = key.size();
    // The category test also catches the no-break space. A tab is a control character in Unicode,
    // so it needs its own test.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (from < to && blank(key[from]))
        ++from;
    while (to > from && blank(key[to - 1]))
        --to;
    return codes.value(key.mid(from, to - from), 0);
}

// The pointer must not be null, as it is dereferenced at once. Besides the visible labels the row
// gets the sort key or number that sortsBefore compares, so a row must be built for the same sort
// entry its list is sorted by.
CDJMenuItem CDJMenuItem::trackRow(std::shared_ptr<const CDJTrack> shared, qint64 sortId, CDJColumn defaultColumn)
{
    const CDJTrack &track = *shared;
    // Sort entry 0 means no sorting was chosen and takes the default column; an entry that maps to
    // no column falls back to the artist.
    const CDJColumn column =
        sortId == 0 ? defaultColumn : CDJSortEntry::columnForMenu(sortId).value_or(CDJColumn::artist);
    CDJMenuItem row;
    row.itemType = columnItemType(column);
    row.label1 = track.title.isEmpty() ? track.fileName() : track.title;
    // The key is lower-cased because the menu collator is case-sensitive and would otherwise order
    // names by their case too.
    const auto nameColumn = [&row](const QString &text) {
        row.label2 = text;
        row.parent = nameId(text);
        row.sortKey = text.toLower();
    };
    switch (column) {
    case CDJColumn::artist:
        nameColumn(track.artist);
        break;
    case CDJColumn::album:
        nameColumn(track.album);
        break;
    case CDJColumn::genre:
        nameColumn(track.genre);
        break;
    case CDJColumn::key:
        row.label2 = track.key;
        row.parent = track.keyId;
        row.sortKey = track.key;
        break;
    case CDJColumn::bpm:
        // The tempo text appears only when this is the default column. Under a tempo sort the
        // second label stays empty, and the value still travels in parent and in the last argument
        // of the rendered row.
        if (sortId == 0)
            row.label2 = tempoText(track);
        row.parent = u32Of(track.bpm100);
        row.sortNum = track.bpm100;
        break;
    case CDJColumn::rating:
        row.parent = u32Of(track.rating);
        // Negated so that the ascending sort puts high ratings first: 5 becomes -5 and comes
        // before 3 as -3.
        row.sortNum = -track.rating;
        break;
    case CDJColumn::time:
        row.parent = u32Of(track.duration);
        row.sortNum = track.duration;
        break;
    case CDJColumn::comments:
        row.label2 = track.comment;
        row.parent = track.id;
        row.sortKey = track.comment.toLower();
        break;
    case CDJColumn::color:
        // Tracks without a colour get a parent value of their own and the sort number 99, which
        // places them behind colours with lower numbers.
        row.parent = track.color == 0 ? 0x7FFFFFFFu : u32Of(track.color);
        row.sortNum = track.color == 0 ? 99 : track.color;
        break;
    case CDJColumn::dateAdded:
        // Neither a sort key nor a number is set, so these rows compare as equal and the stable
        // sort leaves them in the order they were given.
        row.parent = track.id;
        break;
    case CDJColumn::none:
    case CDJColumn::label:
        break;
    }
    // The title entry sorts by title whatever column is shown. The number has to go, because
    // sortsBefore would prefer it to the text key.
    if (sortId == 1) {
        row.sortKey = track.title.toLower();
        row.sortNum.reset();
    }
    row.id = track.id;
    row.artId = track.artwork ? track.id : 0;
    // The row now shares ownership of the track, so it can be rendered or rebuilt even after the
    // library has changed.
    row.track = std::move(shared);
    row.isTitle = true;
    return row;
}

// A list needs numbers on all of its rows or on none. With a mixture, some pairs would be ordered
// by number and others by text, and the order could become circular, which std::stable_sort does
// not allow.
bool CDJMenuItem::sortsBefore(const CDJMenuItem &a, const CDJMenuItem &b, const QCollator &collator)
{
    if (a.sortNum && b.sortNum)
        return *a.sortNum < *b.sortNum;
    return collator.compare(a.sortKey, b.sortKey) < 0;
}

QCollator menuCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Digits compare one by one, so "Track 10" comes before "Track 2".
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    return collator;
}

void sortRowsInPlace(QList<CDJMenuItem> &rows, const QCollator &collator)
{
    // Stability matters for equal keys: the tracks of one artist keep the order they had before.
    std::stable_sort(rows.begin(), rows.end(), [&collator](const CDJMenuItem &a, const CDJMenuItem &b) {
        return CDJMenuItem::sortsBefore(a, b, collator);
    });
}

// Sorts pairs of collation key and old index, then moves the pointers into the new order.
// Comparing ready keys is cheaper than collating two strings at each comparison. The list must
// hold no null pointers.
void CDJTitleOrder::sortInPlace(QList<std::shared_ptr<const CDJTrack>> &tracks)
{
    // Checked only at the start of a call, so one call can take the table past the limit; the next
    // call then clears it.
    if (m_keys.size() > kMaxKeys)
        m_keys.clear();
    QList<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const QString &title = tracks[i]->title;
        auto it = m_keys.constFind(title);
        if (it == m_keys.cend())
            it = m_keys.insert(title, m_collator.sortKey(title));
        // The key is copied because a later insert may rehash the table and invalidate the
        // iterator.
        keys.append({*it, i});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QList<std::shared_ptr<const CDJTrack>> sorted;
    sorted.reserve(tracks.size());
    // Each old index occurs once among the keys, so no pointer is moved from twice.
    for (const auto &key : keys)
        sorted.append(std::move(tracks[key.second]));
    tracks = std::move(sorted);
}

// --- Menu state of a session -------------------------------------------------

int CDJDbSession::menuNumber(const CDJDbRequest &request)
{
    // The menu number sits in bits 16 to 23 of the first argument: 0x02010301 gives 1. A missing
    // or non-numeric argument gives 0.
    return int((request.number(0) >> 16) & 0xFF);
}

QByteArray CDJDbSession::countReply(const CDJDbRequest &request, quint16 type, quint32 count)
{
    return buildDbMessage(request.txid, 0x4000, {CDJOutArg::i32(type), CDJOutArg::i32(count)});
}

// The log of the single player takes precedence when it is set and the player is known; otherwise
// the general one is used. With neither, the message is dropped.
void CDJDbSession::log(const QString &tag, const QString &message) const
{
    if (m_context.peerLog && !m_peer.isEmpty())
        m_context.peerLog(m_peer, tag, message);
    else if (m_context.log)
        m_context.log(tag, message);
}

void CDJDbSession::logRequest(const QString &what, const CDJDbRequest &request) const
{
    QStringList args;
    args.reserve(request.args.size());
    for (const CDJDbArg &arg : request.args) {
        // Numbers are shown in hex, and blobs by their size alone, which keeps the line short.
        // Texts come from the player, so they pass through logSafe.
        if (const auto *number = std::get_if<quint32>(&arg))
            args.append(QStringLiteral("0x") + QString::number(*number, 16));
        else if (const auto *text = std::get_if<QString>(&arg))
            args.append(QLatin1Char('"') + log::logSafe(*text) + QLatin1Char('"'));
        else
            args.append(QStringLiteral("blob(%1)").arg(std::get<QByteArray>(arg).size()));
    }
    // The last two values go in through one arg() call, which replaces both in a single pass.
    // Chained calls would take a "%4" inside the first text for a placeholder.
    log(QStringLiteral("DB"), QStringLiteral("#%1 0x%2 %3  [%4]")
                                  .arg(m_id)
                                  .arg(request.type, 4, 16, QLatin1Char('0'))
                                  .arg(what, args.join(QStringLiteral(", "))));
}

// Files the rows in three places, for the three ways renderMenu can look for them. A transaction
// id seen before replaces its list without taking a second place in the parking order.
void CDJDbSession::storeItems(const CDJDbRequest &request, const QList<CDJMenuItem> &rows)
{
    if (!m_pendingByTx.contains(request.txid)) {
        m_parkOrder.push_back(request.txid);
        // The oldest transaction leaves the order and the map together, so the two keep the same
        // ids. The map by menu needs no such limit, as a menu number has only 256 values.
        while (qsizetype(m_parkOrder.size()) > kMaxParkedLists) {
            m_pendingByTx.remove(m_parkOrder.front());
            m_parkOrder.pop_front();
        }
    }
    m_pendingByTx.insert(request.txid, rows);
    m_pendingByMenu.insert(menuNumber(request), rows);
    // QList shares its data between copies, so the three places cost one set of rows until one of
    // them is changed.
    m_last = rows;
}

QByteArray CDJDbSession::replyMenuAvailable(const CDJDbRequest &request, const QList<CDJMenuItem> &rows)
{
    storeItems(request, rows);
    return countReply(request, request.type, quint32(rows.size()));
}

QList<CDJMenuItem> CDJDbSession::rootItems() const
{
    QList<CDJMenuItem> rows;
    for (const CDJRootCategory category : m_context.settings.rootCategories) {
        CDJMenuItem row;
        switch (category) {
        // These item types lie above 0x7F and do not end in 0x04, so renderRow sends their labels
        // wrapped.
        case CDJRootCategory::playlist:
            row.id = 5;
            row.label1 = QStringLiteral("PLAYLIST");
            row.itemType = 0x84;
            break;
        case CDJRootCategory::track:
            row.id = 4;
            row.label1 = QStringLiteral("TRACK");
            row.itemType = 0x83;
            break;
        case CDJRootCategory::search:
            row.id = 0x12;
            row.label1 = QStringLiteral("SEARCH");
            row.itemType = 0x91;
            break;
        }
        rows.append(row);
    }
    return rows;
}

// Ids the library does not know are left out and the order of the rest is kept. The result can be
// shorter than the id list, so a count sent to a player must come from the rows.
QList<CDJMenuItem> CDJDbSession::trackItems(const QList<quint32> &ids, qint64 sortId) const
{
    QList<CDJMenuItem> rows;
    rows.reserve(ids.size());
    // Taken once before the loop, so that all rows come from the same state of the library.
    const QMap<quint32, CDJTrack> tracks = m_context.library->tracks();
    for (const quint32 id : ids) {
        const auto it = tracks.constFind(id);
        if (it != tracks.cend())
            rows.append(CDJMenuItem::trackRow(*it, sortId, m_context.settings.column));
    }
    return rows;
}

QList<QByteArray> CDJDbSession::renderMenu(const CDJDbRequest &request)
{
    // Arguments the player left out read as 0, which means no offset, no limit and no other
    // column.
    const int menu = menuNumber(request);
    const quint32 offset = request.number(1);
    const quint32 limit = request.number(2);
    const quint32 expected = request.number(4);
    const quint32 column = request.number(7);

    // The root menu parks nothing: its render is recognised by the row count it expects.
    std::optional<QList<CDJMenuItem>> list;
    // These menus are matched by row count, the latest list first: if it holds 3 rows and 3 are
    // expected, it wins even when the root menu has 3 entries too. At least six arguments are
    // required, so that the expected count was really sent and is not just the 0 of a missing one.
    if ((menu == 1 || menu == 7) && request.args.size() >= 6) {
        if (!m_last.isEmpty() && expected == quint32(m_last.size())) {
            list = m_last;
        } else {
            QList<CDJMenuItem> root = rootItems();
            if (expected == quint32(root.size()))
                list = std::move(root);
        }
    }
    if (!list) {
        if (const auto it = m_pendingByTx.find(request.txid); it != m_pendingByTx.end()) {
            list = std::move(*it);
            // The id must leave the order along with the map. Otherwise a reused id would stand
            // there twice, and dropping the old entry would remove the new list.
            m_pendingByTx.erase(it);
            std::erase(m_parkOrder, request.txid);
        } else if (const auto menuIt = m_pendingByMenu.constFind(menu); menuIt != m_pendingByMenu.cend()) {
            // Copied, not taken out, so that further windows of the same menu can be rendered
            // under new transaction ids.
            list = *menuIt;
        } else {
            list = m_last;
        }
    }

    const qint64 size = list->size();
    // Computed in 64 bits, as offset plus limit could wrap in 32. Offset 64 and limit 64 on 100
    // rows end at 100 and give 36 rows; an offset at or past the end gives an empty window.
    const qint64 end = std::min<qint64>(qint64(offset) + (limit == 0 ? size : qint64(limit)), size);
    QList<CDJMenuItem> window;
    if (end > qint64(offset))
        window = list->mid(qsizetype(offset), qsizetype(end - offset));

    // The player may ask for another second column than the list was built with. Only the rows of
    // the window are rebuilt, and they are not sorted again.
    if (column != 0) {
        const bool hasTrackRows = std::any_of(window.cbegin(), window.cend(),
                                              [](const CDJMenuItem &row) { return row.track && row.isTitle; });
        if (hasTrackRows) {
            for (CDJMenuItem &row : window) {
                if (!row.track || !row.isTitle)
                    continue;
                // trackRow starts from a fresh row, so the position has to be carried over by
                // hand. Other fields it does not set, such as isMeta and f8Override, return to
                // their defaults.
                const int pos = row.pos;
                row = CDJMenuItem::trackRow(row.track, column, m_context.settings.column);
                row.pos = pos;
            }
        }
    }

    log(QStringLiteral("DB"), QStringLiteral("#%1 0x3000 Render menu=%2 offset=%3 limit=%4 expected=%5 column=%6 → "
                                             "%7/%8 Items")
                                  .arg(m_id)
                                  .arg(menu)
                                  .arg(offset)
                                  .arg(limit)
                                  .arg(expected)
                                  .arg(column)
                                  .arg(window.size())
                                  .arg(size));

    // Turned into a set once, because renderRow looks up each track row in it.
    const QList<quint32> tagList = m_context.library->tagList();
    const QSet<quint32> tagged(tagList.cbegin(), tagList.cend());
    QList<QByteArray> replies;
    replies.reserve(window.size() + 2);
    replies.append(buildDbMessage(request.txid, 0x4001, {CDJOutArg::i32(1), CDJOutArg::i32(0)}));
    // The rows stop where the reply would pass its cap (the rest is asked for
    // again from a later offset); past the socket's queue cap the session would end.
    qsizetype bytes = replies.first().size();
    qsizetype rendered = 0;
    for (const CDJMenuItem &row : window) {
        QByteArray item = renderRow(request, row, tagged);
        if (bytes + item.size() > kMaxRenderReplyBytes)
            break;
        bytes += item.size();
        replies.append(std::move(item));
        ++rendered;
    }
    if (rendered < window.size())
        log(QStringLiteral("WARN"), QStringLiteral("#%1 Render auf %2 von %3 Zeilen gekürzt (Antwort über %4 B)")
                                        .arg(m_id)
                                        .arg(rendered)
                                        .arg(window.size())
                                        .arg(kMaxRenderReplyBytes));
    // The footer goes out after an empty or shortened window as well, so a reply is always
    // enclosed by header and footer.
    replies.append(buildDbMessage(request.txid, 0x4201, {}));
    return replies;
}

QByteArray CDJDbSession::renderRow(const CDJDbRequest &request, const CDJMenuItem &row,
                                   const QSet<quint32> &tagged) const
{
    const bool trackRow = (row.itemType & 0xFF) == 0x04 && !row.isTrackInfo;
    // The low byte has to be tested too: 0x0704 is above 0x7F but belongs to a track row, whose
    // labels go out plain, while 0x84 is wrapped.
    const bool wrapped = row.itemType > 0x7F && (row.itemType & 0xFF) != 0x04;
    const bool withTrack = trackRow && row.track;
    const QString key = withTrack ? row.track->key : QString();
    const auto label = [wrapped](const QString &text) {
        return wrapped ? CDJOutArg::strWrapped(text) : CDJOutArg::str(text);
    };
    // Bit 0 marks a track on the tag list, so a tagged row that is not metadata carries
    // 0x01000001. Rows other than track rows send 0.
    quint32 flags = 0;
    if (trackRow)
        flags = (row.isMeta ? 0 : 0x01000000u) + (tagged.contains(row.id) ? 1 : 0);
    // The override counts as soon as it is set, even with the value 0.
    const quint32 art = row.f8Override ? *row.f8Override : (row.isTrackInfo ? 0 : row.artId);
    // Arguments are told apart by position, so values that do not apply are sent as 0 or as an
    // empty text and never left out. Each length must be computed with the same wrapping as the
    // label behind it.
    return buildDbMessage(request.txid, 0x4101,
                          {
                              CDJOutArg::i32(row.parent),
                              CDJOutArg::i32(row.id),
                              CDJOutArg::i32(labelByteLength(row.label1, wrapped)),
                              label(row.label1),
                              CDJOutArg::i32(labelByteLength(row.label2, wrapped)),
                              label(row.label2),
                              CDJOutArg::i32(quint32(row.itemType)),
                              CDJOutArg::i32(flags),
                              CDJOutArg::i32(art),
                              CDJOutArg::i32(trackRow ? quint32(row.pos) : 0),
                              CDJOutArg::i32(trackRow ? 0x100 : 0),
                              CDJOutArg::i32(withTrack ? CDJMenuItem::keyCode(key) : 0),
                              CDJOutArg::i32(withTrack ? row.track->keyId : 0),
                              CDJOutArg::i32(labelByteLength(key, false)),
                              CDJOutArg::str(key),
                              CDJOutArg::i32(withTrack ? u32Of(row.track->bpm100) : 0),
                          });
}

} // namespace jukora::cdjlink
