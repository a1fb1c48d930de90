/*
 * Answers the database requests of one player: dispatch() picks a handler by message type, and the
 * handler returns finished reply messages. List requests build menu rows and pass them to
 * replyMenuAvailable(), while 0x3000 goes to renderMenu(). The all-tracks list and the search
 * share caches in m_context: the tracks in title order, one joined lower-case text, the start of
 * each track in it, and finished rows per sort order. tracksByTitle() renews these together when
 * the library's map has changed, so handlers must go through it, directly or by way of
 * allTrackRows(), before they read the others.
 */
#include "DBSession.h"

#include "cdjlink/CDJLibrary.h"

#include "platform/LogText.h"

#include <QSet>
#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace jukora::cdjlink {

namespace {

// Ends each track's text in the search text.
constexpr QChar kSearchSeparator = u'\n';

// Where `needle` first occurs in `text` from `from` on, -1 when nowhere. The
// library's whole search text is long and a player's query short: positions
// whose first two characters match are found eight at a time.
qsizetype findIn(QStringView text, QStringView needle, qsizetype from)
{
    // The pair test below reads needle[1], so shorter needles have to leave here.
    if (needle.size() < 2)
        return text.indexOf(needle, from);   // one character: Qt's search is vectorised
    const char16_t *t = text.utf16();
    // Negative when the needle is longer than the text; neither loop runs then and the result is
    // -1.
    const qsizetype last = text.size() - needle.size();   // the last position a hit can start at
    const char16_t first = needle[0].unicode();
    const char16_t second = needle[1].unicode();
    const auto hitAt = [&](qsizetype at) { return QStringView(t + at, needle.size()) == needle; };
    qsizetype i = std::max<qsizetype>(from, 0);
#ifdef __SSE2__
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i seconds = _mm_set1_epi16(short(second));
    // The bound holds because a needle has at least two characters: i + 8 is at most last + 1,
    // which is still inside the text. With 20 characters and a needle of 3, last is 17, so blocks
    // start at 0 and 8, and the loop below tests 16 and 17.
    for (; i + 7 <= last; i += 8) {   // reads t[i] … t[i + 8], all within the text
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i + 1));
        // The mask has two bits for each character, both set when that character and its successor
        // match the needle's first two.
        int candidates =
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(here, firsts), _mm_cmpeq_epi16(next, seconds)));
        while (candidates) {
            // The lowest set bit is the earliest candidate, which keeps the result the first
            // occurrence. A match at the fourth character sets bits 6 and 7: bit is 6, the offset
            // 6 / 2 = 3, and clearing 3 << 6 removes the pair if the full comparison fails.
            const int bit = __builtin_ctz(unsigned(candidates));
            if (hitAt(i + bit / 2))
                return i + bit / 2;
            candidates &= ~(3 << bit);
        }
    }
#endif
    // Tests the positions left over after the last full block, or all of them where SSE2 is not
    // available.
    for (; i <= last; ++i) {
        if (t[i] == first && t[i + 1] == second && hitAt(i))
            return i;
    }
    return -1;
}

} // namespace

// An empty list means that nothing is sent back. Types without a case of their own are still
// answered, with a count of 0.
QList<QByteArray> CDJDbSession::dispatch(const CDJDbRequest &request)
{
    const quint32 txid = request.txid;
    const auto simple = [this, &request](const QString &what, QByteArray reply) {
        logRequest(what, request);
        return QList<QByteArray> {std::move(reply)};
    };
    switch (request.type) {
    case 0x0000:
        return simple(QStringLiteral("Setup"),
                      buildDbMessage(txid, 0x4000, {CDJOutArg::i32(0), CDJOutArg::i32(m_context.settings.deviceNumber)}));
    case 0x0001:
    case 0x2005:
    case 0x3001:
        logRequest(QStringLiteral("(keine Antwort)"), request);
        return {};
    case 0x0100:
        logRequest(QStringLiteral("Teardown"), request);
        return {};
    case 0x1000:
        // listPosition() falls back to these rows. Once they are cleared, and with none parked for
        // the menu, it looks the id up in the root menu instead of an older list.
        m_last.clear();
        return simple(QStringLiteral("Root-Menü"), countReply(request, 0x1000, quint32(rootItems().size())));
    case 0x1004:
        return {allTracks(request)};
    case 0x1005:
    case 0x1105:
        return {playlistOrFolder(request)};
    case 0x100f:
        return {tagList(request)};
    case 0x110f:
    case 0x3304:
    case 0x3404:
        return simple(QStringLiteral("Setup-Zusatz → 0x4003"), buildDbMessage(txid, 0x4003, {CDJOutArg::i32(request.type)}));
    case 0x1200: {
        // Argument 2 is the id of the chosen track; the answer is a menu built from that single
        // id.
        const quint32 id = request.number(2);
        logRequest(QStringLiteral("Suchtreffer-Auswahl %1").arg(id), request);
        return {replyMenuAvailable(request, trackItems({id}, 0))};
    }
    case 0x1300:
        return {search(request)};
    case 0x1400:
        return {sortMenu(request)};
    case 0x1602:
        return simple(QStringLiteral("Preflight"), countReply(request, 0x1602, 0));
    case 0x1708:
    case 0x1808:
        logRequest(QStringLiteral("Date-Added-Liste → leer"), request);
        return {replyMenuAvailable(request, {})};
    case 0x2002:
        return {metadataReply(request)};
    case 0x2003:
    case 0x2103:
        return {artworkReply(request)};
    case 0x2004:
        return {waveformPreviewReply(request)};
    case 0x2102:
        return {trackInfoReply(request)};
    case 0x2104:
        return simple(QStringLiteral("Cues (legacy) → leer"), countReply(request, 0x2104, 0));
    case 0x2107:
        return simple(QStringLiteral("Rating-Write (ignoriert)"), countReply(request, 0x2107, 1));
    case 0x2204:
        return {beatGridReply(request)};
    case 0x2504:
        return simple(QStringLiteral("Song-Struktur → keine"),
                      buildDbMessage(txid, 0x4502,
                                     {CDJOutArg::i32(0x2504), CDJOutArg::i32(0), CDJOutArg::i32(0), CDJOutArg::i32(0)}));
    case 0x2602:
        return {trackDetailReply(request)};
    case 0x2705: {
        // The cue write is echoed, never stored.
        QByteArray blob;
        // Stops at the first blob among the arguments; without one the echoed blob is empty.
        for (const CDJDbArg &arg : request.args) {
            if (const auto *bytes = std::get_if<QByteArray>(&arg)) {
                blob = *bytes;
                break;
            }
        }
        return simple(QStringLiteral("Cue-Write (verworfen)"),
                      blobReply(txid, 0x4e02, 0x2705, blob, 0));
    }
    case 0x2805: {
        QByteArray blob;
        // No break here, unlike in the cue write: with several blobs the last one is used.
        for (const CDJDbArg &arg : request.args) {
            if (const auto *bytes = std::get_if<QByteArray>(&arg))
                blob = *bytes;
        }
        // The blob goes back behind its own length: 5 bytes become 05 00 00 00 and the 5 bytes, 9
        // in all.
        return simple(QStringLiteral("PVB2-Write → Ack"),
                      blobReply(txid, 0x4f02, 0x2c04, lengthPrefixedLE(blob), 1));
    }
    case 0x2904:
        return {waveformDetailReply(request)};
    case 0x2b04:
        return {cueListReply(request)};
    case 0x2c04:
    case 0x2d04:
        return {anlzTagReply(request)};
    case 0x3000:
        return renderMenu(request);
    case 0x3002:
        return {setTag(request)};
    case 0x3006:
        return simple(QStringLiteral("Load-Notification → 0x4d02"),
                      blobReply(txid, 0x4d02, 0x3006, QByteArray(160, '\0')));
    case 0x3007:
        return simple(QStringLiteral("Media-Info"), countReply(request, 0x3007, 0));
    case 0x3100:
        return {listPosition(request)};
    case 0x3d03:
        return simple(QStringLiteral("NXS2-Cue-Daten → 6"), countReply(request, 0x3d03, 6));
    case 0x3e03:
        return simple(QStringLiteral("NXS2-Extension"),
                      buildDbMessage(txid, 0x4b02,
                                     {CDJOutArg::i32(0x3e03), CDJOutArg::i32(0), CDJOutArg::i32(2), CDJOutArg::str({})}));
    default:
        return simple(QStringLiteral("unbehandelt"), countReply(request, request.type, 0));
    }
}

// The returned reference is to the cached list, which the next call may replace if the library has
// changed in between.
const QList<std::shared_ptr<const CDJTrack>> &CDJDbSession::tracksByTitle()
{
    const QMap<quint32, CDJTrack> all = m_context.library->tracks();
    // The library replaces its map on every update: a shared map is an unchanged library.
    if (all.isSharedWith(m_context.sortedSource) && m_context.sortedByTitle.size() == all.size())
        return m_context.sortedByTitle;
    // Each track is copied once into a shared object. Sorting then moves pointers instead of
    // tracks, and the rows of every sort order are made from the same objects.
    QList<std::shared_ptr<const CDJTrack>> tracks;
    tracks.reserve(all.size());
    for (const CDJTrack &track : all)
        tracks.append(std::make_shared<const CDJTrack>(track));
    // Must come before the search text is built: searchStarts[i] has to belong to track i of the
    // title order, as search() uses that index for the rows too.
    m_context.titles.sortInPlace(tracks);
    m_context.sortedSearchText.clear();
    m_context.searchStarts.clear();
    m_context.searchStarts.reserve(tracks.size());
    for (const auto &track : tracks) {
        // Title "One" by "Abe" adds "one abe" and the separator, 8 characters, so the first track
        // starts at 0 and the second at 8.
        m_context.searchStarts.append(m_context.sortedSearchText.size());
        m_context.sortedSearchText += (track->title + QLatin1Char(' ') + track->artist).toLower();
        m_context.sortedSearchText += kSearchSeparator;
    }
    // Keeping this copy holds a share of the library's map data, which is what makes the
    // isSharedWith() test above meaningful on the next call.
    m_context.sortedSource = all;
    m_context.sortedByTitle = std::move(tracks);
    // The kept rows were made from the previous tracks and would show outdated entries.
    m_context.allTrackRows.clear();
    return m_context.sortedByTitle;
}

// The reference points into the cache, and a later call may clear that cache; don't hold it across
// another call.
const QList<CDJMenuItem> &CDJDbSession::allTrackRows(qint64 sortId)
{
    // Has to run before the lookup, as it empties allTrackRows when the library has changed.
    const auto &tracks = tracksByTitle();
    // The column is part of the key because it goes into the rows: after a change of that setting,
    // rows are built anew.
    const std::pair<qint64, int> key {sortId, int(m_context.settings.column)};
    if (const auto it = m_context.allTrackRows.constFind(key); it != m_context.allTrackRows.cend())
        return *it;
    // A player asks for a handful of orders; any sort id is accepted, so the kept ones are bounded.
    if (m_context.allTrackRows.size() >= kMaxKeptOrders)
        m_context.allTrackRows.clear();
    QList<CDJMenuItem> rows;
    rows.reserve(tracks.size());
    for (const auto &track : tracks)
        rows.append(CDJMenuItem::trackRow(track, sortId, m_context.settings.column));
    // Sort id 0 keeps the title order of tracksByTitle(), which search() depends on.
    if (sortId != 0)
        sortRowsInPlace(rows, m_context.titles.collator());
    return *m_context.allTrackRows.insert(key, std::move(rows));
}

QByteArray CDJDbSession::allTracks(const CDJDbRequest &request)
{
    // A missing sort argument reads as 0 and gives the title order.
    const qint64 sortId = request.number(1);
    logRequest(QStringLiteral("Alle Tracks (sort %1)").arg(sortId), request);
    return replyMenuAvailable(request, allTrackRows(sortId));
}

QByteArray CDJDbSession::playlistOrFolder(const CDJDbRequest &request)
{
    const qint64 sortId = request.number(1);
    const quint32 id = request.number(2);
    // Fewer than four arguments mean a folder, as does a fourth argument of 1. With id 5, a fourth
    // argument of 1 asks for folder 5, and 0 or a non-number for playlist 5.
    const bool folder = request.args.size() < 4 || (request.isNumber(3) && request.number(3) == 1);
    const QList<CDJPlaylist> playlists = m_context.library->playlists();
    QList<CDJMenuItem> rows;
    if (folder) {
        logRequest(QStringLiteral("Playlist-Ordner %1").arg(id), request);
        // Folder 0 lists every playlist; another folder id gives an empty menu.
        if (id == 0) {
            for (const CDJPlaylist &playlist : playlists) {
                CDJMenuItem row;
                row.id = playlist.id;
                row.label1 = playlist.name;
                row.itemType = 8;
                rows.append(row);
            }
        }
        return replyMenuAvailable(request, rows);
    }
    const auto it = std::find_if(playlists.cbegin(), playlists.cend(),
                                 [id](const CDJPlaylist &playlist) { return playlist.id == id; });
    const bool known = it != playlists.cend();
    logRequest(QStringLiteral("Playlist %1 \"%2\" (sort %3)").arg(id).arg(known ? it->name : QStringLiteral("?")).arg(sortId),
               request);
    // An unknown playlist is answered with an empty menu, not with an error.
    if (known) {
        rows = trackItems(it->trackIds, sortId);
        if (sortId != 0)
            sortRowsInPlace(rows, m_context.titles.collator());
    }
    return replyMenuAvailable(request, rows);
}

QByteArray CDJDbSession::tagList(const CDJDbRequest &request)
{
    const QList<quint32> ids = m_context.library->tagList();
    logRequest(QStringLiteral("Tag-Liste → %1 Tracks").arg(ids.size()), request);
    return replyMenuAvailable(request, trackItems(ids, 0));
}

QByteArray CDJDbSession::search(const CDJDbRequest &request)
{
    // Lower-cased like the search text, so case does not matter. A missing argument reads as empty
    // and returns the whole list.
    const QString query = request.text(3).toLower();
    logRequest(QStringLiteral("Suche \"%1\"").arg(log::logSafe(query)), request);
    // The hits are the rows of the unsorted all-tracks menu (title order) whose text holds the query.
    const QList<CDJMenuItem> &all = allTrackRows(0);
    if (query.isEmpty())
        return replyMenuAvailable(request, all);
    // Read only after allTrackRows(0), which brings the text and the starts up to date with the
    // rows.
    const QString &text = m_context.sortedSearchText;
    const QList<qsizetype> &starts = m_context.searchStarts;
    QList<CDJMenuItem> rows;
    if (query.contains(kSearchSeparator)) {
        // Rare (a title with a line break): each track's text on its own.
        for (qsizetype i = 0; i < starts.size(); ++i) {
            // Leaves out the closing separator: with starts 0 and 8 the first track's text is
            // characters 0 to 6. The last track ends at the end of the whole text.
            const qsizetype end = (i + 1 < starts.size() ? starts[i + 1] : text.size()) - 1;
            if (QStringView(text).sliced(starts[i], end - starts[i]).contains(query))
                rows.append(all[i]);
        }
        return replyMenuAvailable(request, rows);
    }
    // One pass over the whole text: a hit cannot reach across a separator, so
    // it lies within one track's text, and the search goes on after that text.
    for (qsizetype at = findIn(text, query, 0); at >= 0;) {
        // Finds the last start that is not beyond the hit. With starts 0, 8 and 20, a hit at 10
        // gives upper_bound index 2 and so track 1; a hit exactly at 8 gives track 1 as well.
        const qsizetype track = std::upper_bound(starts.cbegin(), starts.cend(), at) - starts.cbegin() - 1;
        rows.append(all[track]);
        if (track + 1 >= starts.size())
            break;
        // Jumping to the next track's start lists a track once, however often the query occurs in
        // it.
        at = findIn(text, query, starts[track + 1]);
    }
    return replyMenuAvailable(request, rows);
}

QByteArray CDJDbSession::sortMenu(const CDJDbRequest &request)
{
    logRequest(QStringLiteral("Sortier-/Spaltenmenü"), request);
    QList<CDJMenuItem> rows;
    // The menu follows the order of CDJSortEntry::all(); the ids in the settings only decide which
    // entries appear.
    for (const CDJSortEntry &entry : CDJSortEntry::all()) {
        if (!m_context.settings.sortMenuIds.contains(entry.id))
            continue;
        CDJMenuItem row;
        row.id = quint32(entry.id);
        row.label1 = entry.label;
        row.itemType = int(entry.menuType);
        rows.append(row);
    }
    return replyMenuAvailable(request, rows);
}

QByteArray CDJDbSession::setTag(const CDJDbRequest &request)
{
    const quint32 id = request.number(1);
    // A missing or non-numeric third argument counts as off and removes the tag.
    const bool on = request.args.size() >= 3 && request.isNumber(2) && request.number(2) != 0;
    // Without a check installed, every peer may change tags. A refused change gets the same reply
    // as an accepted one, so only the log tells them apart.
    if (m_context.isDiscoveredPlayer && !m_context.isDiscoveredPlayer(m_peer)) {
        log(QStringLiteral("WARN"), QStringLiteral("#%1 Tag von %2 ignoriert: kein erkannter Player auf diesem Interface")
                                        .arg(m_id)
                                        .arg(m_peer));
        return countReply(request, 0x3002, 0);
    }
    bool changed = false;
    {
        // The lock covers just the change and ends with this block, so onTagListChanged is not
        // called while this method holds it.
        QMutexLocker locker(&m_context.library->mutex());
        changed = m_context.library->setTagged(on, id);
    }
    const QList<quint32> list = m_context.library->tagList();
    // Requests that change nothing do not notify, but they are answered all the same.
    if (changed && m_context.onTagListChanged)
        m_context.onTagListChanged(list);
    logRequest(QStringLiteral("%1%2 → Tag-Liste %3")
                   .arg(on ? QStringLiteral("Tag setzen ") : QStringLiteral("Tag entfernen "))
                   .arg(id)
                   .arg(list.size()),
               request);
    return countReply(request, 0x3002, 0);
}

QByteArray CDJDbSession::listPosition(const CDJDbRequest &request)
{
    const quint32 id = request.number(1);
    const int menu = menuNumber(request);
    // Positions count from 0, so an id in the third row gives 2. If a track is listed twice, its
    // first row counts.
    const auto indexIn = [id](const QList<CDJMenuItem> &rows) -> std::optional<qsizetype> {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].id == id)
                return i;
        }
        return std::nullopt;
    };
    const auto parked = m_pendingByMenu.constFind(menu);
    // Rows parked for this menu replace m_last altogether: if the id is not among them, m_last is
    // not tried and the search goes on in the root menu.
    auto pos = indexIn(parked != m_pendingByMenu.cend() ? *parked : m_last);
    if (!pos)
        pos = indexIn(rootItems());
    // An id found nowhere gives 0, the same answer as for the first row.
    const quint32 position = quint32(pos.value_or(0));
    logRequest(QStringLiteral("Listenposition von %1 (Menü %2) → %3").arg(id).arg(menu).arg(position), request);
    return countReply(request, 0x3100, position);
}

} // namespace jukora::cdjlink
