/*
 * Sends encoded requests to a CDJDbSession and decodes its replies, checking message types,
 * arguments, row order and log lines. Before each test the fixture fills a small library and a
 * context; the session is built on that context and is expected to see later changes to both.
 * Browsing takes two steps that must keep their order: a list request answers with a row count and
 * parks the list, then a 0x3000 render fetches a window of its rows. A render looks for its list
 * by transaction first and then by menu number, so a test names transactions only where that
 * matters.
 */
#include "AnlzFixtures.h"
#include "DBTestSupport.h"

#include "cdjlibrary/AnlzReader.h"
#include "cdjlibrary/DBSession.h"
#include "cdjlink/CDJLibrary.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::cdjlink;
using namespace jukora::cdjlink::test;

namespace {

// Builds on the default track, so a test sets only the fields it is about. The path follows from
// the id, for example "/music/40.mp3" for 40, which keeps paths distinct and lets a test predict
// the file name in a reply.
CDJTrack fixtureTrack(quint32 id, const QString &title, const QString &artist)
{
    CDJTrack t = CDJTrack::defaultValue();
    t.id = id;
    t.title = title;
    t.artist = artist;
    t.filePath = u"/music/%1.mp3"_qs.arg(id);
    return t;
}

class DBSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Titles are ordered by the user's locale; the tests pin one.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The values are chosen so that sort orders can be told apart: by title the order is 12,
        // Alpha, beta, Gamma, by artist Alpha, Gamma, 12, beta. The lower-case "beta" between
        // "Alpha" and "Gamma" shows that case does not decide the title order.
        CDJTrack beta = fixtureTrack(1, u"beta"_qs, u"Zed"_qs);
        beta.bpm100 = 12800;
        beta.key = u"Am"_qs;
        beta.keyId = 7;
        beta.rating = 0;
        beta.color = 3;
        beta.album = u"Second"_qs;
        CDJTrack alpha = fixtureTrack(2, u"Alpha"_qs, u"Abba"_qs);
        alpha.bpm100 = 9000;
        alpha.rating = 5;
        alpha.duration = 200;
        CDJTrack gamma = fixtureTrack(3, u"Gamma"_qs, u"Crab"_qs);
        gamma.bpm100 = 17400;
        gamma.rating = 3;
        // With title, file type and path all empty, only the id is left to name this track: its
        // row is expected to read "12.mp3".
        CDJTrack untitled = fixtureTrack(12, {}, u"Nobody"_qs);
        untitled.fileType.clear();
        untitled.filePath.clear();
        tracks = {beta, alpha, gamma, untitled};
        // Id 99 belongs to no track, so playlist 90 holds four ids but yields three rows.
        setLibrary(tracks, {{90, u"Wünsche"_qs, {3, 1, 99, 2}}, {91, u"Top"_qs, {2}}});
        context.library = library;
        context.anlz = &anlz;
        context.titles = CDJTitleOrder(menuCollator());
        // Tag and message are joined with one space, and the tests compare against that joined
        // line, such as "DB #1 0x7777 unbehandelt".
        context.log = [this](const QString &tag, const QString &message) { logLines.append(tag + u' ' + message); };
        context.onTagListChanged = [this](const QList<quint32> &list) { tagCalls.append(list); };
    }
    // The default locale is shared by the whole process, so it is put back for tests that run
    // later in the same binary.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    void setLibrary(const QList<CDJTrack> &list, const QList<CDJPlaylist> &playlists)
    {
        // The library is changed under its own mutex. The lock ends with this function, before a
        // test dispatches its next request.
        QMutexLocker locker(&library->mutex());
        library->update(list, playlists);
    }
    // A txid of 0 means "take a fresh one": the counter is raised first, so the first automatic id
    // is 101. A render after such a send therefore has another transaction and finds its list by
    // menu number.
    QList<DecodedReply> send(quint16 type, const QList<CDJDbArg> &args, quint32 txid = 0)
    {
        QList<DecodedReply> replies;
        for (const QByteArray &bytes : session.dispatch(request(txid ? txid : ++nextTx, type, args)))
            replies.append(decodeReply(bytes));
        return replies;
    }
    // The rows of a render: (id, label1, itemType) per row message.
    QList<DecodedReply> render(int menu, quint32 offset, quint32 limit, quint32 expected, quint32 column = 0,
                               quint32 txid = 0)
    {
        // The column is sent only when asked for, as two further arguments. render(2, 2, 1, 0, 4)
        // sends eight arguments ending in 0 and 4; with column 0 the request has six.
        QList<CDJDbArg> args {menuArg(menu), offset, limit, quint32(0), expected, quint32(0)};
        if (column != 0)
            args += QList<CDJDbArg> {quint32(0), column};
        QList<DecodedReply> replies = send(0x3000, args, txid);
        // EXPECT is used because the ASSERT macros return without a value and so compile only in
        // functions returning void.
        EXPECT_GE(replies.size(), 2);
        EXPECT_EQ(replies.first().type, 0x4001);
        EXPECT_EQ(replies.last().type, 0x4201);
        // Drops the opening 0x4001 and the closing 0x4201 message. A render of an empty window has
        // just these two and gives an empty list.
        return replies.mid(1, replies.size() - 2);
    }
    static QStringList labels(const QList<DecodedReply> &rows)
    {
        QStringList out;
        // Argument 3 is the first label. Root menu labels come framed by U+FFFA and U+FFFB, which
        // are removed so that tests can compare plain text.
        for (const DecodedReply &row : rows)
            out.append(row.text(3).remove(QChar(0xFFFA)).remove(QChar(0xFFFB)));
        return out;
    }

    std::shared_ptr<CDJLibrary> library = std::make_shared<CDJLibrary>();
    // Declared before the context that points to it, so it is destroyed after the context and the
    // session.
    CDJAnlzCache anlz;
    CDJDbContext context;
    // Built while the context is still empty, since SetUp runs after the members are constructed.
    // The tests rely on the session reading the context at each request, not on a state taken
    // here.
    CDJDbSession session {1, context};
    // Kept as a member so that a test can edit or extend the list and hand it to setLibrary again;
    // editing it alone does not change the library.
    QList<CDJTrack> tracks;
    QStringList logLines;
    // One entry per callback, holding the whole tag list as reported, so its size also counts the
    // calls.
    QList<QList<quint32>> tagCalls;
    quint32 nextTx = 100;
};

TEST_F(DBSessionTest, SmallRequestsGetTheirFixedAnswers)
{
    struct Case {
        quint16 type;
        QList<CDJDbArg> args;
        quint16 replyType;
        QList<quint32> numbers;
        const char *logged;
    };
    // Most of these replies repeat the request type as their first number and carry a result after
    // it. Setup differs: it answers 0 and returns the 17 it was sent. The 0x4003 reply has the
    // type alone.
    const Case cases[] = {
        {0x0000, {quint32(17)}, 0x4000, {0, 17}, "Setup"},
        {0x1602, {}, 0x4000, {0x1602, 0}, "Preflight"},
        {0x2104, {}, 0x4000, {0x2104, 0}, "Cues (legacy) → leer"},
        {0x2107, {}, 0x4000, {0x2107, 1}, "Rating-Write (ignoriert)"},
        {0x2504, {}, 0x4502, {0x2504, 0, 0, 0}, "Song-Struktur → keine"},
        {0x3007, {}, 0x4000, {0x3007, 0}, "Media-Info"},
        {0x3d03, {}, 0x4000, {0x3d03, 6}, "NXS2-Cue-Daten → 6"},
        {0x110f, {}, 0x4003, {0x110f}, "Setup-Zusatz → 0x4003"},
        {0x7777, {quint32(1)}, 0x4000, {0x7777, 0}, "unbehandelt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        // A fixed transaction, 42, so that the reply can be checked for carrying the same one
        // back.
        const auto replies = send(c.type, c.args, 42);
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0].txid, 42u);
        EXPECT_EQ(replies[0].type, c.replyType);
        QList<quint32> numbers;
        for (qsizetype i = 0; i < replies[0].args.size(); ++i)
            numbers.append(replies[0].number(i));
        // Comparing whole lists also checks the number of arguments, so an extra or a dropped one
        // fails as well.
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_TRUE(logLines.last().contains(QString::fromUtf8(c.logged))) << logLines.last().toStdString();
    }
    // The last case is still the newest line. This pins its full form, with two spaces before the
    // arguments, which are written in hex.
    EXPECT_EQ(logLines.last(), u"DB #1 0x7777 unbehandelt  [0x1]"_qs);
    // These types must produce no message at all, not even an empty answer.
    for (quint16 silent : {0x0100, 0x0001, 0x2005, 0x3001})
        EXPECT_TRUE(send(silent, {}).isEmpty());

    const auto nxs2 = send(0x3e03, {});
    EXPECT_EQ(nxs2[0].type, 0x4b02);
    EXPECT_EQ(nxs2[0].text(3), QString());
    const auto load = send(0x3006, {});
    EXPECT_EQ(load[0].blob(3), QByteArray(160, '\0'));
}

TEST_F(DBSessionTest, RootMenuIsRenderedFromTheSettingsWithWrappedLabels)
{
    // A list request's reply repeats its type in number 0 and gives the row count in number 1; the
    // other list tests read the count from there.
    const auto count = send(0x1000, {menuArg(1)});
    EXPECT_EQ(count[0].number(0), 0x1000u);
    EXPECT_EQ(count[0].number(1), 3u);
    const auto rows = render(1, 0, 0, 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(labels(rows), (QStringList {u"PLAYLIST"_qs, u"TRACK"_qs, u"SEARCH"_qs}));
    EXPECT_EQ(rows[1].number(1), 4u);
    // Two of the three extra units are the frame characters. The third is there without a frame
    // too, as the empty second label's 2 bytes show: (0 + 1) × 2.
    EXPECT_EQ(rows[1].number(2), 16u);  // (5 + 3) × 2: wrapped
    EXPECT_EQ(rows[1].number(6), 0x83u);
    EXPECT_EQ(rows[1].number(7), 0u);
    EXPECT_EQ(rows[1].number(4), 2u);  // empty second label
    EXPECT_EQ(rows[1].declared, 16);
    // On the wire the label carries its frame.
    EXPECT_TRUE(session.dispatch(request(5, 0x3000, {menuArg(1), quint32(1), quint32(1), quint32(0), quint32(3),
                                                     quint32(0)}))[1]
                    .contains(encodeDbString(u"TRACK"_qs, true)));
}

TEST_F(DBSessionTest, AllTracksAreOrderedByTitleThenBySortEntry)
{
    EXPECT_EQ(send(0x1004, {menuArg(2), quint32(0)})[0].number(1), 4u);
    const auto byTitle = render(2, 0, 0, 4);
    EXPECT_EQ(labels(byTitle), (QStringList {u"12.mp3"_qs, u"Alpha"_qs, u"beta"_qs, u"Gamma"_qs}));
    // Default column artist: the name's identifier and the artist.
    EXPECT_EQ(byTitle[1].number(0), CDJMenuItem::nameId(u"Abba"_qs));
    EXPECT_EQ(byTitle[1].text(5), u"Abba"_qs);
    // In a track row the low byte stays 04 and the high byte follows the second column: 07 for the
    // artist, 0d for the tempo.
    EXPECT_EQ(byTitle[1].number(6), 0x0704u);

    struct Case {
        quint32 sortId;
        QStringList order;
    };
    const Case cases[] = {
        {4, {u"12.mp3"_qs, u"Alpha"_qs, u"beta"_qs, u"Gamma"_qs}},        // BPM: 0, 9000, 12800, 17400
        {5, {u"Alpha"_qs, u"Gamma"_qs, u"12.mp3"_qs, u"beta"_qs}},        // RATING: 5, 3, then 0s in title order
        {1, {u"12.mp3"_qs, u"Alpha"_qs, u"beta"_qs, u"Gamma"_qs}},        // ALPHABET: lower-cased title, "" first
        {2, {u"Alpha"_qs, u"Gamma"_qs, u"12.mp3"_qs, u"beta"_qs}},        // ARTIST: abba, crab, nobody, zed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sortId);
        // Each order needs its own list request, because the sort is applied when the list is
        // built and the render only reads it.
        send(0x1004, {menuArg(2), c.sortId});
        EXPECT_EQ(labels(render(2, 0, 0, 4)), c.order);
    }

    // The same list asked for again follows a changed default column.
    context.settings.column = CDJColumn::bpm;
    // The column setting is read when the list is built, so the list has to be requested again
    // before a render can show it.
    send(0x1004, {menuArg(2), quint32(0)});
    EXPECT_EQ(render(2, 1, 1, 4)[0].number(6), 0x0d04u);
    context.settings.column = CDJColumn::artist;

    // A changed library is listed at once, also where its titles were ordered before.
    tracks[1].title = u"Zulu"_qs;
    // "Alpha" becomes "Zulu" and "Delta" is added, so an order kept from the earlier library would
    // be wrong in both length and sequence.
    setLibrary(tracks + QList<CDJTrack> {fixtureTrack(30, u"Delta"_qs, u"D"_qs)}, {});
    EXPECT_EQ(send(0x1004, {menuArg(2), quint32(0)})[0].number(1), 5u);
    EXPECT_EQ(labels(render(2, 0, 0, 5)), (QStringList {u"12.mp3"_qs, u"beta"_qs, u"Delta"_qs, u"Gamma"_qs, u"Zulu"_qs}));
    // Searching must follow the new library too: "zul" matches only the renamed title.
    EXPECT_EQ(send(0x1300, {menuArg(2), quint32(0), quint32(0), u"zul"_qs})[0].number(1), 1u);
}

// Every track's text is searched on its own: a hit never joins the end of
// one track to the start of the next, a track with two hits is listed once,
// and the first and last tracks are found like any other.
TEST_F(DBSessionTest, SearchFindsEachTrackOnce)
{
    // Track 1 ends in "Bob" and track 2 starts with "Bobo", so "bob\nbo" could match only if the
    // texts were searched as one block joined by line breaks. "e\nb" must still match, because
    // that break lies inside a single title.
    setLibrary({fixtureTrack(1, u"Ana"_qs, u"Bob"_qs), fixtureTrack(2, u"Bobo"_qs, u"Xy"_qs),
                fixtureTrack(3, u"Line\nBreak"_qs, u"Yz"_qs), fixtureTrack(4, u"Zed"_qs, u"Ana"_qs)},
               {});
    // Title order: "Ana Bob", "Bobo Xy", "Line\nBreak Yz", "Zed Ana".
    struct Case {
        const char *name;
        QString query;
        QStringList titles;
    };
    const Case cases[] = {
        {"across two tracks", u"bob\nbo"_qs, {}},
        {"twice in one track", u"bo"_qs, {u"Ana"_qs, u"Bobo"_qs}},
        {"first and last", u"ana"_qs, {u"Ana"_qs, u"Zed"_qs}},
        {"end of the last track", u"na"_qs, {u"Ana"_qs, u"Zed"_qs}},
        {"a line break in a title", u"e\nb"_qs, {u"Line\nBreak"_qs}},
        {"no hit", u"q"_qs, {}},
    };
    for (const Case &c : cases) {
        const quint32 count = send(0x1300, {menuArg(1), quint32(0), quint32(0), c.query})[0].number(1);
        ASSERT_EQ(count, quint32(c.titles.size())) << c.name;
        // With a count of 0 nothing is rendered, and the case rests on the count alone. Otherwise
        // the hits are expected in title order.
        EXPECT_EQ(count ? labels(render(1, 0, 0, count)) : QStringList(), c.titles) << c.name;
    }
}

TEST_F(DBSessionTest, PlaylistsFoldersSearchAndTheSortMenu)
{
    // Three arguments: the root folder with every playlist.
    EXPECT_EQ(send(0x1105, {menuArg(1), quint32(0), quint32(0)})[0].number(1), 2u);
    // The expected row count of 99 is larger than the list. With limit 0 the render still returns
    // just the two rows there are.
    const auto folder = render(1, 0, 0, 99);
    EXPECT_EQ(labels(folder), (QStringList {u"Wünsche"_qs, u"Top"_qs}));
    EXPECT_EQ(folder[0].number(6), 8u);

    // A playlist keeps its own order and skips unknown ids.
    send(0x1105, {menuArg(1), quint32(0), quint32(90), quint32(0)});
    // The stored ids 3, 1, 99, 2 give rows for 3, 1 and 2 in that order; 99 is left out without a
    // gap.
    EXPECT_EQ(labels(render(1, 0, 0, 99)), (QStringList {u"Gamma"_qs, u"beta"_qs, u"Alpha"_qs}));
    // The log has the playlist id twice, as 90 in the text and as 0x5a among the raw arguments.
    EXPECT_TRUE(logLines.contains(u"DB #1 0x1105 Playlist 90 \"Wünsche\" (sort 0)  [0x11010101, 0x0, 0x5a, 0x0]"_qs));

    // An unknown playlist is answered like an empty one, with a count of 0, and its missing name
    // is logged as "?".
    const auto unknown = send(0x1005, {menuArg(1), quint32(0), quint32(77), quint32(0)});
    EXPECT_EQ(unknown[0].number(0), 0x1005u);
    EXPECT_EQ(unknown[0].number(1), 0u);
    EXPECT_TRUE(logLines.last().contains(u"Playlist 77 \"?\""_qs));

    // Search in title and artist, any case; an empty query lists everything.
    CDJTrack abTitle = fixtureTrack(20, u"Fabulous"_qs, u"X"_qs);
    CDJTrack abArtist = fixtureTrack(21, u"Song"_qs, u"Abe"_qs);
    setLibrary(tracks + QList<CDJTrack> {abTitle, abArtist}, {});
    // Two hits come from artists, Abba for "Alpha" and Crab for "Gamma". The others are the title
    // "Fabulous" and the artist Abe of "Song".
    EXPECT_EQ(send(0x1300, {menuArg(1), quint32(0), quint32(0), u"aB"_qs})[0].number(1), 4u);  // Abba, Crab
    EXPECT_EQ(labels(render(1, 0, 0, 4)), (QStringList {u"Alpha"_qs, u"Fabulous"_qs, u"Gamma"_qs, u"Song"_qs}));
    EXPECT_EQ(send(0x1300, {menuArg(1), quint32(0), quint32(0), QString()})[0].number(1), 6u);

    // The setting picks which sorts are offered, not their order: 12, 0, 2 is expected to come out
    // as DEFAULT, ARTIST, KEY.
    context.settings.sortMenuIds = {12, 0, 2};
    send(0x1400, {menuArg(1)});
    const auto sorts = render(1, 0, 0, 99);
    EXPECT_EQ(labels(sorts), (QStringList {u"DEFAULT"_qs, u"ARTIST"_qs, u"KEY"_qs}));
    EXPECT_EQ(sorts[2].number(6), 0x8bu);
}

TEST_F(DBSessionTest, RenderWindowsColumnsAndParkedLists)
{
    // Two lists are parked under known transactions and different menus, so the renders below can
    // reach one by either route.
    send(0x1004, {menuArg(2), quint32(0)}, 500);
    send(0x1105, {menuArg(3), quint32(0), quint32(91), quint32(0)}, 501);

    // Limit 0: from the offset to the end; past the end: nothing.
    EXPECT_EQ(render(2, 1, 0, 0, 0, 500).size(), 3);
    EXPECT_EQ(render(2, 9, 2, 0, 0, 9).size(), 0);
    // Transaction 9 parked nothing, so menu 2 led to the list. "0/4" shows that the list was found
    // and only the window was empty.
    EXPECT_TRUE(logLines.last().endsWith(u"→ 0/4 Items"_qs));

    // A second render of the same menu under another transaction finds the list by its menu number.
    const auto again = render(2, 0, 2, 0, 0, 777);
    EXPECT_EQ(labels(again), (QStringList {u"12.mp3"_qs, u"Alpha"_qs}));

    // Column 4 (BPM) re-renders track rows for this reply only.
    context.settings.column = CDJColumn::bpm;
    const auto bpm = render(2, 2, 1, 0, 4, 778);
    EXPECT_EQ(bpm[0].number(6), 0x0d04u);
    EXPECT_EQ(bpm[0].number(0), 12800u);
    // Beta has a key, yet the label stays empty: an explicitly requested tempo column shows no
    // "128.0 bpm - Am" text, unlike the tempo as default column.
    EXPECT_EQ(bpm[0].text(5), QString());
    // The setting is already bpm, but this render names no column, so the parked rows keep the
    // artist column they were built with.
    EXPECT_EQ(render(2, 2, 1, 0, 0, 779)[0].number(6), 0x0704u);

    // Track rows carry the key, its code, the tempo and the tag flag.
    {
        // The braces release the lock before the next request is dispatched.
        QMutexLocker locker(&library->mutex());
        library->setTagged(true, 1);
    }
    const auto beta = render(2, 2, 1, 0, 0, 780)[0];
    EXPECT_EQ(beta.number(7), 0x01000001u);
    EXPECT_EQ(beta.number(10), 0x100u);
    EXPECT_EQ(beta.number(11), 15u);
    // 15 is the code for the key text "Am", while the next number is the track's own key id, 7.
    // The 6 after it is the text's length in bytes: (2 + 1) × 2.
    EXPECT_EQ(beta.number(12), 7u);
    EXPECT_EQ(beta.number(13), 6u);
    EXPECT_EQ(beta.text(14), u"Am"_qs);
    EXPECT_EQ(beta.number(15), 12800u);
}

TEST_F(DBSessionTest, ListsParkedWithoutARenderAreCapped)
{
    // Each request has its own transaction and none is rendered, so without a cap all three times
    // kMaxParkedLists lists would stay.
    for (quint32 tx = 1000; tx < 1000 + 3 * CDJDbSession::kMaxParkedLists; ++tx)
        send(0x1004, {menuArg(2), quint32(0)}, tx);
    EXPECT_EQ(session.parkedCount(), CDJDbSession::kMaxParkedLists);
    // The newest stay reachable by their transaction.
    EXPECT_EQ(render(5, 0, 0, 0, 0, 1000 + 3 * CDJDbSession::kMaxParkedLists - 1).size(), 4);
    // The render asked for menu 5, while the lists were parked for menu 2, so only the transaction
    // could match. Rendering also takes the list out of the parked ones, hence one fewer.
    EXPECT_EQ(session.parkedCount(), CDJDbSession::kMaxParkedLists - 1);
}

// All tracks with limit 0 is the whole library in one reply: long titles
// would make it several MiB, past what the server queues for a session.
TEST_F(DBSessionTest, ARenderStopsAtItsByteCap)
{
    QList<CDJTrack> many;
    // Each title has over 2000 characters at two bytes each, so 1200 rows would need about 4.8
    // million bytes.
    for (quint32 id = 1; id <= 1200; ++id)
        many.append(fixtureTrack(id, QString(2000, QChar(u'a' + id % 26)) + QString::number(id), u"Artist"_qs));
    setLibrary(many, {});
    send(0x1004, {menuArg(2), quint32(0)}, 900);
    // Dispatched directly because the sizes of the raw messages are needed, which send() loses by
    // decoding them.
    const QList<QByteArray> replies = session.dispatch(request(900, 0x3000, {menuArg(2), quint32(0), quint32(0),
                                                                               quint32(0), quint32(1200), quint32(0),
                                                                               quint32(0), quint32(0)}));
    qsizetype bytes = 0;
    for (const QByteArray &reply : replies)
        bytes += reply.size();
    EXPECT_LE(bytes, CDJDbSession::kMaxRenderReplyBytes + 64);
    ASSERT_GT(replies.size(), 100);
    // The full answer would be 1200 rows plus the opening and closing message, 1202 in all. Fewer
    // means that rows were cut, and the closing message must still follow them.
    EXPECT_LT(replies.size(), 1202);
    EXPECT_EQ(decodeReply(replies.first()).type, 0x4001);
    EXPECT_EQ(decodeReply(replies.last()).type, 0x4201);
}

TEST_F(DBSessionTest, TagChangesReachTheListAndTheCallbackOncePerChange)
{
    send(0x3002, {menuArg(1), quint32(2), quint32(1)});
    send(0x3002, {menuArg(1), quint32(2), quint32(1)});
    EXPECT_EQ(library->tagList(), QList<quint32> {2});
    EXPECT_TRUE(logLines.last().contains(u"Tag setzen 2 → Tag-Liste 1"_qs));
    // The tag list is browsed like any other list: count first, then render.
    send(0x100f, {menuArg(1)});
    EXPECT_EQ(labels(render(1, 0, 0, 99)), QStringList {u"Alpha"_qs});
    // Leaving out the third argument removes the tag; a 1 there sets it.
    send(0x3002, {menuArg(1), quint32(2)});
    EXPECT_TRUE(library->tagList().isEmpty());
    EXPECT_EQ(tagCalls, (QList<QList<quint32>> {{2}, {}}));  // the repeated tag changed nothing
    // A track the library does not hold is not taken, and nothing is reported.
    send(0x3002, {menuArg(1), quint32(4711), quint32(1)});
    EXPECT_TRUE(library->tagList().isEmpty());
    EXPECT_EQ(tagCalls.size(), 2);

    // With the link's player check: only a discovered player's tag counts.
    context.isDiscoveredPlayer = [](const QString &host) { return host == u"10.0.0.21"_qs; };
    // The third argument is the host that the player check is asked about. This one is not the
    // discovered player, so the answer is 0, the tag list stays as it was and a warning is logged.
    CDJDbSession stranger(2, context, u"10.0.0.99"_qs);
    EXPECT_EQ(decodeReply(stranger.dispatch(request(1, 0x3002, {menuArg(1), quint32(3), quint32(1)}))[0]).number(1), 0u);
    EXPECT_TRUE(library->tagList().isEmpty());
    EXPECT_TRUE(logLines.last().startsWith(u"WARN #2 Tag von 10.0.0.99 ignoriert"_qs));
    CDJDbSession player(3, context, u"10.0.0.21"_qs);
    player.dispatch(request(2, 0x3002, {menuArg(1), quint32(3), quint32(1)}));
    EXPECT_EQ(library->tagList(), QList<quint32> {3});
    // The calls so far are {2}, {} and {3}. Neither the unknown track nor the refused host added
    // one.
    EXPECT_EQ(tagCalls.size(), 3);
}

TEST_F(DBSessionTest, ListPositionLooksInTheParkedListThenTheRootRows)
{
    send(0x1105, {menuArg(3), quint32(0), quint32(90), quint32(0)});
    // Positions count from 0. The parked rows are tracks 3, 1 and 2, so track 1 is at position 1.
    EXPECT_EQ(send(0x3100, {menuArg(3), quint32(1)})[0].number(1), 1u);
    EXPECT_EQ(send(0x3100, {menuArg(3), quint32(0x12)})[0].number(1), 2u);  // SEARCH among the root rows
    // An id found in neither place answers 0, the same number as the first position.
    EXPECT_EQ(send(0x3100, {menuArg(3), quint32(4242)})[0].number(1), 0u);
}

TEST_F(DBSessionTest, WritesAreEchoedAndNeverStored)
{
    const auto cue = send(0x2705, {menuArg(1), QByteArray("first"), QByteArray("second")});
    EXPECT_EQ(cue[0].type, 0x4e02);
    EXPECT_EQ(cue[0].blob(3), QByteArray("first"));
    // Only the first of the two byte arguments comes back, with its length of 5 before it.
    EXPECT_EQ(cue[0].number(2), 5u);
    const auto pvb2 = send(0x2805, {menuArg(1), QByteArray("first"), QByteArray("xy")});
    EXPECT_EQ(pvb2[0].number(0), 0x2c04u);
    // Here the second byte argument comes back, and the reply names 0x2c04 instead of the request
    // type. The length is 6 because a four-byte size, lowest byte first, precedes the two bytes of
    // "xy".
    EXPECT_EQ(pvb2[0].number(2), 6u);
    EXPECT_EQ(pvb2[0].blob(3).toHex(' '), "02 00 00 00 78 79");
}

TEST_F(DBSessionTest, TrackRowsFollowTheirColumn)
{
    CDJTrack t = fixtureTrack(5, u"Song"_qs, u"Artist"_qs);
    t.bpm100 = 12800;
    t.key = u"Am"_qs;
    t.keyId = 9;
    t.rating = 4;
    t.duration = 321;
    t.comment = u"Peak Time"_qs;
    struct Case {
        // 0 stands for the default column and other known ids override it. An unknown id such as
        // 99 falls back to the artist, even when the default column is none.
        qint64 sortId;
        CDJColumn defaultColumn;
        int itemType;
        quint32 parent;
        QString label2;
        QString sortKey;
        // Set for columns that sort by number, empty for those that sort by sortKey or not at all.
        std::optional<qint64> sortNum;
    };
    // The rating's sort number is negated, so an ascending sort puts the best first: -5, -3, 0.
    // Title, artist and comment keys are lower-cased, but the musical key stays "Am". For a
    // comment the parent is the track's id, 5.
    const Case cases[] = {
        {0, CDJColumn::bpm, 0x0d04, 12800, u"128.0 bpm - Am"_qs, {}, 12800},
        {4, CDJColumn::artist, 0x0d04, 12800, {}, {}, 12800},
        {12, CDJColumn::artist, 0x0f04, 9, u"Am"_qs, u"Am"_qs, std::nullopt},
        {5, CDJColumn::artist, 0x0a04, 4, {}, {}, -4},
        {0, CDJColumn::color, 0x1704, 0x7FFFFFFF, {}, {}, 99},
        {0, CDJColumn::comments, 0x2304, 5, u"Peak Time"_qs, u"peak time"_qs, std::nullopt},
        {0, CDJColumn::none, 0x0004, 0, {}, {}, std::nullopt},
        {1, CDJColumn::artist, 0x0004, 0, {}, u"song"_qs, std::nullopt},
        {99, CDJColumn::none, 0x0704, CDJMenuItem::nameId(u"Artist"_qs), u"Artist"_qs, u"artist"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sortId);
        const CDJMenuItem row = CDJMenuItem::trackRow(t, c.sortId, c.defaultColumn);
        EXPECT_EQ(row.itemType, c.itemType);
        EXPECT_EQ(row.parent, c.parent);
        EXPECT_EQ(row.label2, c.label2);
        EXPECT_EQ(row.sortKey, c.sortKey);
        EXPECT_EQ(row.sortNum, c.sortNum);
    }
    struct Key {
        const char *text;
        quint32 code;
    };
    // Spaces and tabs around a key are ignored, but a line break is not, and case matters: "am"
    // and the unknown "H" both give 0.
    for (const Key &k : {Key {" Am\t", 15}, Key {"H", 0}, Key {"am", 0}, Key {"Am\n", 0}, Key {"C#m", 23},
                         Key {"", 0}}) {
        EXPECT_EQ(CDJMenuItem::keyCode(QString::fromUtf8(k.text)), k.code) << k.text;
    }
    // 0 is kept for the empty name. Any other name must fall between 1 and 0x7FFFFFFF, and equal
    // names must get equal numbers.
    EXPECT_EQ(CDJMenuItem::nameId({}), 0u);
    EXPECT_EQ(CDJMenuItem::nameId(u"Artist"_qs), CDJMenuItem::nameId(u"Artist"_qs));
    EXPECT_LE(CDJMenuItem::nameId(u"Artist"_qs), 0x7FFFFFFFu);
    EXPECT_GE(CDJMenuItem::nameId(u"Artist"_qs), 1u);
}

TEST_F(DBSessionTest, MetadataTrackInfoAndDetailListsForAFixtureTrack)
{
    EXPECT_EQ(send(0x2002, {menuArg(1), quint32(1)})[0].number(1), 16u);
    EXPECT_TRUE(logLines.last().contains(u"Metadata \"Zed – beta\""_qs));
    auto meta = render(1, 0, 0, 16);
    ASSERT_EQ(meta.size(), 16);
    EXPECT_EQ(meta[0].text(3), u"beta"_qs);
    // Rows are addressed by fixed position here: 0 is the title, 4 the tempo, 5 the key and 7 the
    // colour.
    EXPECT_EQ(meta[0].number(7), 0u);  // the metadata title row is no list entry
    EXPECT_EQ(meta[7].number(1), 3u);
    EXPECT_EQ(meta[7].text(3), u"Orange"_qs);
    EXPECT_EQ(meta[5].number(1), 7u);
    EXPECT_EQ(meta[4].number(1), 12800u);

    // No key at all: 0x7FFFFFFF; colour 12: no name.
    CDJTrack plain = fixtureTrack(40, u"Plain"_qs, u"P"_qs);
    plain.color = 12;
    setLibrary({plain}, {});
    send(0x2002, {menuArg(1), quint32(40)});
    meta = render(1, 0, 0, 16);
    EXPECT_EQ(meta[5].number(1), 0x7FFFFFFFu);
    // The colour number is passed on even when no name exists for it.
    EXPECT_EQ(meta[7].number(1), 12u);
    EXPECT_EQ(meta[7].text(3), QString());

    send(0x2102, {menuArg(1), quint32(40)});
    const auto info = render(1, 0, 0, 7);
    ASSERT_EQ(info.size(), 7);
    EXPECT_EQ(info[0].number(1), 1u);   // mp3
    EXPECT_EQ(info[0].number(8), 0u);   // no artwork on the head row
    EXPECT_EQ(info[1].number(1), 180u);
    // This track was given no tempo, and in the BPM sort such a track comes before 9000, so 12000
    // is filled in for this reply and is not the track's own value.
    EXPECT_EQ(info[2].number(1), 12000u);
    // Of the path "/music/40.mp3" only the file name is sent, behind a single slash.
    EXPECT_EQ(info[4].text(3), u"/40.mp3"_qs);

    EXPECT_EQ(send(0x2602, {menuArg(1), quint32(40)})[0].number(1), 13u);
    const auto detail = render(1, 0, 0, 13);
    EXPECT_EQ(detail[0].number(8), 1u);  // the head row's override
    EXPECT_EQ(detail[2].number(1), CDJMenuItem::nameId(u"P"_qs));

    // Unknown tracks: metadata parks nothing, track detail parks an empty list.
    EXPECT_EQ(send(0x2002, {menuArg(1), quint32(999)})[0].number(1), 0u);
    // The 13 rows of the earlier detail list are still the last list, which shows that the failed
    // metadata request left it alone. The failed detail request below replaces it.
    EXPECT_EQ(session.last().size(), 13);
    EXPECT_EQ(send(0x2602, {menuArg(1), quint32(999)})[0].number(1), 0u);
    EXPECT_TRUE(session.last().isEmpty());

    // A guest message has no file: nothing to load.
    CDJTrack message = CDJTrack::defaultValue();
    message.id = 41;
    message.title = u"Happy birthday!"_qs;
    setLibrary({message}, {});
    EXPECT_EQ(send(0x2102, {menuArg(1), quint32(41)})[0].number(1), 0u);
    EXPECT_TRUE(logLines.last().contains(u"virtueller Eintrag"_qs));
    EXPECT_TRUE(session.last().isEmpty());
}

TEST_F(DBSessionTest, ArtworkUpTo32KBIsSentLargerOnesGetTheShortMissingAnswer)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    context.artworkFolder = dir.path();
    const QString exact = dir.filePath(u"exact.jpg"_qs);
    const QString large = dir.filePath(u"large.jpg"_qs);
    const QString outside = elsewhere.filePath(u"secret.txt"_qs);
    // 32768 bytes is exactly 32 × 1024 and still allowed; the second file is one byte over.
    ASSERT_TRUE(writeFixture(exact, QByteArray(32768, 'j')));
    ASSERT_TRUE(writeFixture(large, QByteArray(32769, 'j')));
    ASSERT_TRUE(writeFixture(outside, QByteArray(100, 's')));
    ASSERT_TRUE(QFile::link(outside, dir.filePath(u"link.jpg"_qs)));
    CDJTrack a = fixtureTrack(50, u"A"_qs, u"A"_qs);
    a.artwork = exact;
    CDJTrack b = fixtureTrack(51, u"B"_qs, u"B"_qs);
    b.artwork = large;
    // A small file the artwork field names outside the artwork folder, directly or through a link.
    CDJTrack c = fixtureTrack(53, u"C"_qs, u"C"_qs);
    c.artwork = outside;
    CDJTrack d = fixtureTrack(54, u"D"_qs, u"D"_qs);
    d.artwork = dir.filePath(u"link.jpg"_qs);
    CDJTrack e = fixtureTrack(55, u"E"_qs, u"E"_qs);
    // This path begins with the artwork folder's name but leaves it through "..", so comparing
    // only the start of the text would accept it. It relies on both temporary folders having the
    // same parent.
    e.artwork = dir.filePath(u"../"_qs) + QFileInfo(elsewhere.path()).fileName() + u"/secret.txt"_qs;
    setLibrary({a, b, c, d, e}, {});

    const auto sent = send(0x2103, {menuArg(8), quint32(50)});
    EXPECT_EQ(sent[0].type, 0x4002);
    EXPECT_EQ(sent[0].number(0), 0x2103u);
    EXPECT_EQ(sent[0].number(2), 32768u);
    EXPECT_EQ(sent[0].blob(3).size(), 32768);

    // 52 is not in the library at all; the others are too large, outside the folder, a link and a
    // ".." path. All must get the same answer, so a player cannot tell the reasons apart.
    for (const quint32 id : {51u, 52u, 53u, 54u, 55u}) {
        const QByteArray raw = session.dispatch(request(7, 0x2003, {menuArg(8), id}))[0];
        const auto missing = decodeReply(raw);
        // The message declares four arguments but carries three: the fourth tag is there and its
        // value is left out.
        EXPECT_EQ(missing.declared, 4);
        EXPECT_EQ(missing.tags.left(4).toHex(' '), "06 06 06 03");
        ASSERT_EQ(missing.args.size(), 3);
        EXPECT_EQ(missing.number(0), 0x2003u);
        EXPECT_EQ(missing.number(1), 50u) << id;
    }
    // The whole log is searched because track 51 came first in the loop and other requests have
    // been logged since.
    EXPECT_TRUE(std::any_of(logLines.cbegin(), logLines.cend(),
                            [](const QString &line) { return line.contains(u"Artwork 32769 B > 32 KB – übersprungen"_qs); }));
}

TEST_F(DBSessionTest, AnalysisDataRepliesForAFixtureTrack)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(u"ANLZ0000.DAT"_qs);
    const QString ext = dir.filePath(u"ANLZ0000.EXT"_qs);
    const QString ex2 = dir.filePath(u"ANLZ0000.2EX"_qs);
    // The sections are spread over three files, as the requests below expect: preview and beat
    // grid in DAT, scrolling waveform and cues in EXT, PWV7 in 2EX.
    ASSERT_TRUE(writeFixture(dat, anlzFile({previewSection("PWAV", QByteArray(400, char(0xE5))),
                                            beatGridSection({{1, 12800, 100}, {2, 12800, 569}})})));
    ASSERT_TRUE(writeFixture(ext, anlzFile({scrollSection(QByteArray(150, 'w')),
                                            cueListSection(1, {{1, 1, 1000, 0, 0, {}, 5, 0, 0, 0}})})));
    ASSERT_TRUE(writeFixture(ex2, anlzFile({anlzSection("PWV7", be32(0), QByteArray(6, 'h'))})));
    CDJTrack t = fixtureTrack(60, u"Analysed"_qs, u"A"_qs);
    t.anlz = {{u"DAT"_qs, dat}, {u"EXT"_qs, ext}, {u"2EX"_qs, ex2}};
    setLibrary({t}, {});

    const auto preview = send(0x2004, {menuArg(8), quint32(0), quint32(60), quint32(0), QByteArray()});
    EXPECT_EQ(preview[0].type, 0x4402);
    EXPECT_EQ(preview[0].number(2), 900u);
    const auto grid = send(0x2204, {menuArg(8), quint32(60)});
    EXPECT_EQ(grid[0].type, 0x4602);
    EXPECT_EQ(grid[0].number(2), 52u);
    EXPECT_TRUE(logLines.last().contains(u"Beatgrid → 2 Beats"_qs));
    const auto detail = send(0x2904, {menuArg(8), quint32(60)});
    // This request returns only the 150 data bytes, while asking for the same section by tag below
    // also returns its 24-byte head and a size.
    EXPECT_EQ(detail[0].blob(3), QByteArray(150, 'w'));
    const auto cues = send(0x2b04, {menuArg(8), quint32(60)});
    EXPECT_EQ(cues[0].number(4), 1u);
    EXPECT_EQ(cues[0].blob(3).size(), 124);

    // Analysis sections by tag and extension (numbers read as text, lowest byte first).
    const auto fourcc = [](const char *text) {
        // "DAT\0" becomes 0x00544144. The casts to quint8 keep a negative char from spreading its
        // sign into the higher bytes.
        return quint32(quint8(text[0])) | quint32(quint8(text[1])) << 8 | quint32(quint8(text[2])) << 16
               | quint32(quint8(text[3])) << 24;
    };
    struct Case {
        QList<CDJDbArg> args;
        int blobLength;  // -1: not found
        const char *logged;
    };
    // Lengths are a four-byte size plus the section with its head: PWV7 has 12 + 4 + 6 = 22 bytes,
    // so 26 in all. PWV3 is found in EXT whether the extension is missing or unknown. The "[" in
    // the fifth case makes sure no "(Track unbekannt)" comes before the arguments.
    const Case cases[] = {
        {{menuArg(8), quint32(60), fourcc("PWV7"), fourcc("2EX\0")}, 4 + 22, "ANLZ PWV7/2EX → 26 B"},
        {{menuArg(8), quint32(60), fourcc("PQTZ"), fourcc("DAT\0")}, 4 + 24 + 16, "ANLZ PQTZ/DAT → 44 B"},
        {{menuArg(8), quint32(60), fourcc("PWV3")}, 4 + 24 + 150, "ANLZ PWV3/EXT → 178 B"},
        {{menuArg(8), quint32(60), fourcc("PWV3"), fourcc("XYZ\0")}, 4 + 24 + 150, "ANLZ PWV3/XYZ → 178 B"},
        {{menuArg(8), quint32(60), fourcc("PSSI"), fourcc("EXT\0")}, -1, "ANLZ PSSI/EXT → nicht vorhanden  ["},
        {{menuArg(8), quint32(61), fourcc("PSSI"), fourcc("EXT\0")}, -1, "ANLZ PSSI/EXT → nicht vorhanden (Track unbekannt)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        const auto reply = send(0x2c04, c.args)[0];
        EXPECT_EQ(reply.type, 0x4f02);
        EXPECT_EQ(reply.declared, 5);
        if (c.blobLength < 0) {
            // A missing section is declared with five arguments but sent with four, and number 1
            // is 50 as for missing artwork.
            ASSERT_EQ(reply.args.size(), 4);
            EXPECT_EQ(reply.number(1), 50u);
        } else {
            EXPECT_EQ(reply.blob(3).size(), c.blobLength);
            // The size in front, lowest byte first, does not count itself: for the 26-byte reply
            // it is 22.
            EXPECT_EQ(qFromLittleEndian<quint32>(reply.blob(3).constData()), quint32(c.blobLength - 4));
        }
        EXPECT_TRUE(logLines.last().contains(QString::fromUtf8(c.logged))) << logLines.last().toStdString();
    }

    // Unknown tracks: the empty answers, the extended cue one declared with five arguments.
    EXPECT_EQ(send(0x2004, {menuArg(8), quint32(0), quint32(99)})[0].args.size(), 3);
    // A missing beat grid still carries its byte argument, only empty, whereas the missing preview
    // above ends after three arguments.
    EXPECT_EQ(send(0x2204, {menuArg(8), quint32(99)})[0].blob(3), QByteArray());
    const auto noCues = send(0x2b04, {menuArg(8), quint32(99)})[0];
    EXPECT_EQ(noCues.declared, 5);
    ASSERT_EQ(noCues.args.size(), 4);
    EXPECT_EQ(noCues.number(1), 1u);
}

} // namespace
