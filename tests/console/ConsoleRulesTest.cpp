// The rules the console's screens share and the compact window's message times.

#include "ConsoleFakes.h"

#include "console/ConsoleRules.h"
#include "console/MessageTimes.h"
#include "model/IsoDateTime.h"
#include "platform/Clipboard.h"
#include "console/RequestRows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using namespace jukora;
using namespace jukora::console;
using namespace jukora::console::test;

// Pins down the small value functions that the console's screens build on: BPM marks, names,
// clipboard text, bans, the deck condition, request rows and message times. The time tests hold
// the hand-written reader and the caching formatter against a slower path through QDateTime, so a
// mismatch in either shows. The row tests follow requests through buildRequestRows and then into
// RequestRowsModel, whose signals tell whether it updated rows or reset. Most cases are plain
// input and output, but the clipboard and the local time zone belong to the whole process, and
// only the zone is put back afterwards.
TEST(ConsoleRules, BpmMarkOnlyForFinitePositiveValuesInRange)
{
    // The upper bound is about what a qint64 can hold. Its maximum is 2^63 - 1, so the double 2^63
    // is the first value that no longer fits and must give no mark, while 9.0e18 lies just below
    // and converts exactly. NaN needs a case of its own because it compares false with every
    // number.
    const struct {
        double bpm;
        std::optional<qint64> mark;
    } cases[] = {
        {127.9, 127},
        {128.0, 128},
        {0.5, 0}, // positive: the mark shows its whole part
        {0.0, std::nullopt},
        {-5.0, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {9223372036854775808.0, std::nullopt}, // 2^63
        {9.0e18, qint64(9000000000000000000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bpm);
        EXPECT_EQ(wholeBpm(c.bpm), c.mark);
    }
}

TEST(ConsoleRules, DisplayNamesAndFileNames)
{
    EXPECT_EQ(djSoftwareDisplayName(QStringLiteral("rekordbox")), QStringLiteral("Rekordbox"));
    EXPECT_EQ(djSoftwareDisplayName(QStringLiteral("serato")), QStringLiteral("Serato DJ"));
    EXPECT_EQ(djSoftwareDisplayName(QStringLiteral("virtualdj")), QStringLiteral("VirtualDJ"));
    // An identifier without a display name comes back as it was given, so the screen still has
    // something to show.
    EXPECT_EQ(djSoftwareDisplayName(QStringLiteral("spotify")), QStringLiteral("spotify"));
    EXPECT_EQ(djSoftwareDisplayName(QStringLiteral("Rekordbox")), QStringLiteral("Rekordbox")); // unchanged, not matched

    // Slash, backslash, colon, tab and newline each become one underscore, and ordinary spaces
    // stay: "24: A" turns into "24_ A". Umlauts and emoji pass through untouched.
    EXPECT_EQ(fileNameSafe(QStringLiteral("Sommer/fest\\24: A\tB\nC")), QStringLiteral("Sommer_fest_24_ A_B_C"));
    EXPECT_EQ(fileNameSafe(QStringLiteral("Ü-Party ✨")), QStringLiteral("Ü-Party ✨"));
}

TEST(ConsoleRules, SearchTextGoesToTheClipboardAlone)
{
    MusicRequest request;
    request.artist = QStringLiteral("A");
    request.title = QStringLiteral("B");
    EXPECT_EQ(searchText(request), QStringLiteral("A - B"));
    request.artist.clear();
    // The separator stays even with an empty artist, and the leading space is not trimmed.
    EXPECT_EQ(searchText(request), QStringLiteral(" - B"));

    // A different text is put there first, so the check below cannot pass on something left over
    // from earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    platform::copyTextToClipboard(QStringLiteral("Daft Punk - One More Time"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Daft Punk - One More Time"));
}

TEST(MessageTimes, AcceptOnlyInternetDateTimes)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString utc = QStringLiteral("2025-05-01T20:00:00Z");
    // The expected text is derived from the instant in the machine's own zone rather than written
    // out, so the test holds wherever it runs.
    const QDateTime instant = QDateTime::fromString(utc, Qt::ISODate);
    EXPECT_EQ(compactMessageTime(utc, german), german.toString(instant.toLocalTime().time(), QLocale::ShortFormat));
    // 22:00 at +02:00 is the same instant as 20:00Z, so both must show the same local time.
    EXPECT_EQ(compactMessageTime(QStringLiteral("2025-05-01T22:00:00+02:00"), german),
              german.toString(instant.toLocalTime().time(), QLocale::ShortFormat));
    // Text that is not accepted is shown exactly as it came. That covers fractional seconds, a
    // missing zone and a space in place of the T, not only plain words.
    for (const char *raw : {"2025-05-01T20:00:00.123Z", "2025-05-01T20:00:00", "2025-05-01 20:00:00Z", "gestern", ""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(compactMessageTime(QString::fromUtf8(raw), german), QString::fromUtf8(raw));
    }
}

namespace {

// Runs a test in one local time zone and restores the one before.
class LocalZone {
public:
    // The old value is read in the initializer list, before the body overwrites it. The change
    // affects the whole process, so no other thread should be working with local times while this
    // object lives.
    explicit LocalZone(const char *zone)
        : m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so it is told to read TZ again after the
        // change.
        tzset();
    }
    ~LocalZone()
    {
        // qgetenv gives an empty array for an unset variable. That case removes TZ again, because
        // an empty TZ is not the same to the C library as none at all.
        if (m_before.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_before);
        tzset();
    }

private:
    QByteArray m_before;
};

// What the compact window showed before the texts were read by hand.
QString timeThroughQDateTime(const QString &text, const QLocale &locale)
{
    const std::optional<QDateTime> time = parseIsoDateTime(text);
    return time ? locale.toString(time->toLocalTime().time(), QLocale::ShortFormat) : text;
}

} // namespace

TEST(MessageTimes, HandReadInternetDateTimesAgreeWithTheStrictReader)
{
    // The flag is the verdict expected of both readers. The rows probe the edges: offsets up to
    // 23:59, years 0001 to 9999, and leap days, where 2000 counts as divisible by 400 and 1900
    // does not. 24:00:00 is taken only with zero minutes and seconds, so 2025-12-31T24:00:00Z
    // means 2026-01-01T00:00:00Z. A sign, space, newline or full-width digit in the wrong place
    // must fail, which a lenient number parser would let through.
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"2025-05-01T20:00:00Z", true},
        {"2025-05-01T22:00:00+02:00", true},
        {"2025-05-01T12:30:00-07:30", true},
        {"2025-05-01T20:00:00-00:00", true},
        {"2025-05-01T20:00:00+23:59", true},
        {"2025-05-01T20:00:00+24:00", false},
        {"2025-05-01T20:00:00+00:60", false},
        {"2025-05-01T20:00:00+0200", false},
        {"2025-05-01T20:00:00+02", false},
        {"2025-05-01T20:00:00 02:00", false},
        {"2025-05-01T20:00:00z", false},
        {"2024-02-29T10:00:00Z", true},
        {"2000-02-29T10:00:00Z", true},
        {"2023-02-29T10:00:00Z", false},
        {"1900-02-29T10:00:00Z", false},
        {"2025-04-31T10:00:00Z", false},
        {"2025-00-10T10:00:00Z", false},
        {"2025-13-10T10:00:00Z", false},
        {"2025-01-00T10:00:00Z", false},
        {"2025-01-32T10:00:00Z", false},
        {"2025-12-31T24:00:00Z", true}, // the midnight that ends the day
        {"2025-12-31T24:00:00+02:00", true},
        {"2025-12-31T24:00:01Z", false},
        {"2025-12-31T24:01:00Z", false},
        {"2025-12-31T25:00:00Z", false},
        {"2025-12-31T23:60:00Z", false},
        {"2025-12-31T23:59:60Z", false},
        {"0000-01-01T00:00:00Z", false},
        {"0001-01-01T00:00:00Z", true},
        {"0001-01-01T00:00:00+23:59", true}, // before the year 1 in UTC
        {"9999-12-31T23:59:59-23:59", true},
        {"1969-12-31T23:59:59Z", true},
        {"1583-10-15T00:00:00Z", true},
        {"2025-05-01T20:00:00.123Z", false},
        {"2025-05-01T20:00:00,123Z", false},
        {"2025-05-01T20:00:00", false},
        {"2025-05-01T20:00Z", false},
        {"2025-05-01", false},
        {"2025-05-01Z", false},
        {"2025-05-01 20:00:00Z", false},
        {"2025-05-01t20:00:00Z", false},
        {"2025/05/01T20:00:00Z", false},
        {"+2025-05-01T20:00:00Z", false},
        {" 2025-05-01T20:00:00Z", false},
        {"2025-05-01T20:00:00Z\n", false},
        {"2025-05-01T20:00:00+02:00\n", false},
        {"2025-5-01T20:00:00Z", false},
        {"2025-05-01T2a:00:00Z", false},
        {"2025-05-01T-1:00:00Z", false},
        {"2025-05-01T20:00:00+-1:00", false},
        {"\xef\xbc\x92" "025-05-01T20:00:00Z", false}, // a full-width digit
        {"", false},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> strict = parseIsoDateTime(text);
        const std::optional<qint64> fast = internetDateTimeMSecs(text);
        EXPECT_EQ(strict.has_value(), c.valid);
        ASSERT_EQ(fast.has_value(), c.valid);
        if (fast) {
            // Agreeing on validity is not enough. An offset applied with the wrong sign would
            // still give a value, but 22:00+02:00 would then land on midnight UTC instead of
            // 20:00.
            EXPECT_EQ(*fast, strict->toMSecsSinceEpoch());
        }
    }
}

TEST(MessageTimes, CachedMessageTimesMatchQDateTimeAcrossSummerTime)
{
    // Declared before the formatters, so the zone stays in force until the last of them is gone.
    const LocalZone berlin("Europe/Berlin");
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const QLocale &locale : {german, QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        // One formatter serves all samples of a locale, so anything it keeps from one text is put
        // to the test by the next.
        CompactTimeFormatter formatter(locale);
        // The pattern writes the instant's own clock fields without a zone, so the suffix passed
        // in must match the offset the instant carries. A failed ASSERT leaves only this lambda,
        // and the loops go on with the next sample.
        const auto check = [&](const QDateTime &instant, const QString &zone) {
            const QString text = instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + zone;
            ASSERT_EQ(formatter.text(text), timeThroughQDateTime(text, locale)) << text.toStdString();
        };
        // Every 7 seconds around both changes of 2025 (the night of 30 March
        // and of 26 October), written in UTC and in a fixed offset.
        for (const QDateTime &change : {QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC),
                                        QDateTime(QDate(2025, 10, 26), QTime(1, 0), Qt::UTC)}) {
            // Both changes happen at 01:00 UTC, so this covers three hours on either side. In
            // March Berlin jumps from 02:00 to 03:00, and in October the hour from 02:00 to 03:00
            // occurs twice. Seven does not divide 60, so the seconds take on every value.
            for (qint64 s = -3 * 3600; s <= 3 * 3600; s += 7) {
                check(change.addSecs(s), QStringLiteral("Z"));
                // 01:00Z is written here as 19:30 of the day before at -05:30, so the date and
                // minutes in the text differ from those in UTC.
                check(change.addSecs(s).toOffsetFromUtc(-5 * 3600 - 30 * 60), QStringLiteral("-05:30"));
            }
        }
        // Odd changes of the past (local mean time until 1893, double summer
        // time in 1945 and 1947) and times far off, one sample an hour and a
        // bit so minutes and seconds vary.
        for (const QDateTime &from : {QDateTime(QDate(1893, 3, 31), QTime(0, 0), Qt::UTC),
                                      QDateTime(QDate(1945, 5, 20), QTime(0, 0), Qt::UTC),
                                      QDateTime(QDate(1947, 5, 1), QTime(0, 0), Qt::UTC),
                                      QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
                                      QDateTime(QDate(9999, 12, 17), QTime(0, 0), Qt::UTC)}) {
            // 3671 seconds are 1 h 1 min 11 s. Fourteen days from 17 December 9999 end before the
            // year does, so the year keeps its four digits.
            for (qint64 s = 0; s < 14 * 24 * 3600; s += 3671)
                check(from.addSecs(s), QStringLiteral("Z"));
        }
        // The shape is right but the day does not exist, and the formatter has already handled
        // many valid texts by now.
        const QString invalid = QStringLiteral("2025-02-30T10:00:00Z");
        EXPECT_EQ(formatter.text(invalid), invalid);
    }
}

// Who may not be answered at an event: its own bans and those of every
// event, permanent or still running; a ban of another event or one run out
// does not count.
TEST(ConsoleRules, DevicesBannedAtAnEvent)
{
    // An absent event means the ban holds at every event; an absent end means none was given.
    const auto ban = [](const char *device, std::optional<QString> event, const char *type, std::optional<qint64> end) {
        GuestBan b;
        b.deviceId = QString::fromLatin1(device);
        b.eventId = std::move(event);
        b.banType = QString::fromLatin1(type);
        b.expiresAt = end;
        return b;
    };
    // The end itself no longer counts: a ban ending exactly at now has run out, while one ending
    // at now + 60 still holds. A "temp" ban without an end is treated as still running.
    const qint64 now = 1'800'000'000;
    const QList<GuestBan> bans {
        ban("this-event", QStringLiteral("evt1"), "temp", now + 60),
        ban("every-event", std::nullopt, "permanent", std::nullopt),
        ban("other-event", QStringLiteral("evt2"), "permanent", std::nullopt),
        ban("run-out", QStringLiteral("evt1"), "temp", now),
        ban("no-end", QStringLiteral("evt1"), "temp", std::nullopt),
    };
    EXPECT_EQ(console::devicesBannedAt(bans, QStringLiteral("evt1"), now),
              (QSet<QString> {"this-event", "every-event", "no-end"}));
    EXPECT_EQ(console::devicesBannedAt(bans, QStringLiteral("evt2"), now), (QSet<QString> {"every-event", "other-event"}));
}

TEST(ConsoleRules, ActiveEventPreferencesAndDeckCondition)
{
    ConsoleRig rig;
    AppSettings settings = LiveObjectsRig::defaultSettings();
    rig.make(settings);
    EXPECT_EQ(activeEventPreferences(settings).activeDjSoftware, std::nullopt); // no saved entry

    // The same settings variable is asked again; the entry saved for its active event now supplies
    // the answer.
    rig.saveEventWithSoftware(QStringLiteral("virtualdj"));
    const EventPreferences prefs = activeEventPreferences(settings);
    EXPECT_EQ(prefs.activeDjSoftware, std::optional<QString>(QStringLiteral("virtualdj")));
    EXPECT_EQ(prefs.eventName, QStringLiteral("Saved evt1"));

    // Without an active event the saved entry is not consulted, though it still exists.
    settings.activeEventId.clear();
    EXPECT_EQ(activeEventPreferences(settings).activeDjSoftware, std::nullopt);

    const live::BridgeStatus connected {live::BridgeStatus::Kind::connected, QStringLiteral("v2024")};
    const live::BridgeStatus configured {live::BridgeStatus::Kind::configured, {}};
    EventPreferences vdj;
    vdj.activeDjSoftware = QStringLiteral("virtualdj");
    EventPreferences otherCase;
    otherCase.activeDjSoftware = QStringLiteral("VirtualDJ");
    // This is the one combination that passes, and the next three each change a single part of it:
    // the flag, the bridge state, the spelling. The software identifier is compared with its case,
    // so "VirtualDJ" does not match.
    EXPECT_TRUE(canLoadToDeck(vdj, connected, true));
    EXPECT_FALSE(canLoadToDeck(vdj, connected, false));
    EXPECT_FALSE(canLoadToDeck(vdj, configured, true));
    EXPECT_FALSE(canLoadToDeck(otherCase, connected, true));
    EXPECT_FALSE(canLoadToDeck(EventPreferences::defaults(), connected, true));
}

TEST(RequestRows, DerivedFieldsOfEachRow)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("track.mp3"));
    // Creates an empty file, so the track's path points to something that exists for as long as
    // dir lives.
    QFile(file).open(QIODevice::WriteOnly);
    Track local;
    local.id = 10;
    local.folderPath = file;
    Track pathless;
    pathless.id = 20;
    Track shadow = local; // a later track with the same id does not count
    shadow.folderPath = QStringLiteral("/elsewhere.mp3");

    // The third argument is the vote count, so the requests carry 10, 9, 0 and 1 votes.
    QList<MusicRequest> all {makeRequest(1, RequestStatus::pending, 10), makeRequest(2, RequestStatus::played, 9),
                             makeRequest(3, RequestStatus::pending, 0), makeRequest(4, RequestStatus::confirmed, 1)};
    all[0].trackId = 10;
    all[1].trackId = 10; // a duplicate across statuses
    all[2].trackId = 20;
    all[3].trackId = 30;
    all[0].bpm = 127.9;
    all[2].bpm = std::nan("");

    const TrackPathIndex paths({local, pathless, shadow});
    // Request 2 is left out here but stays in all. Duplicates are looked for in the full list, so
    // row 0 is marked although its twin is not shown.
    const QList<MusicRequest> shown {all[0], all[2], all[3]};
    const QList<RequestRowFields> rows = buildRequestRows(shown, all, paths, true);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].isDuplicate);
    EXPECT_FALSE(rows[1].isDuplicate);
    EXPECT_EQ(rows[0].bpm, std::optional<qint64>(127));
    EXPECT_EQ(rows[1].bpm, std::nullopt);
    // Ten votes are hot and one is not; where the line lies between them is not fixed here.
    EXPECT_TRUE(rows[0].isHot);
    EXPECT_FALSE(rows[2].isHot);
    EXPECT_EQ(rows[0].localPath, std::optional<QString>(file));
    EXPECT_EQ(rows[1].localPath, std::nullopt); // in the library, but without a file path
    EXPECT_EQ(rows[2].localPath, std::nullopt); // not in the library
    // A row can be loaded only when it has a local path and the last argument of buildRequestRows
    // is true. Row 1 lacks the path, and the call with false lacks the other.
    EXPECT_TRUE(rows[0].canLoadToDeck);
    EXPECT_FALSE(rows[1].canLoadToDeck);
    EXPECT_FALSE(buildRequestRows(shown, all, paths, false)[0].canLoadToDeck);

    // Requests without a library track are no duplicates of each other.
    QList<MusicRequest> free {makeRequest(5), makeRequest(6)};
    // A track id of 0 stands for no library track, so two requests sharing it must not be matched
    // with each other.
    free[0].trackId = 0;
    free[1].trackId = 0;
    EXPECT_FALSE(buildRequestRows(free, free, paths, false)[0].isDuplicate);
}

TEST(RequestRows, ModelChangesRowsInPlaceWhenTheOrderStays)
{
    RequestRowsModel model;
    const TrackPathIndex paths;
    QList<MusicRequest> list {makeRequest(1, RequestStatus::pending, 2), makeRequest(2, RequestStatus::pending, 1)};
    model.setRows(buildRequestRows(list, list, paths, false));
    int resets = 0;
    QList<int> changedRows;
    // Connected after the first fill, so the reset or change that fill may cause is not counted.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &) { changedRows << from.row(); });

    list[1].voteCount = 1; // unchanged
    list[0].voteCount = 3;
    model.setRows(buildRequestRows(list, list, paths, false));
    EXPECT_EQ(resets, 0);
    // Only the row whose fields differ is reported. Request 2 was set to the vote count it already
    // had and stays silent.
    EXPECT_EQ(changedRows, QList<int>({0}));
    EXPECT_EQ(model.data(model.index(0), RequestRowsModel::VoteCountRole).toLongLong(), 3);

    // Swapping changes which request sits in which row, and the model answers with a reset. The
    // given order is kept, not sorted by votes: request 2 leads with one vote, and request 1 with
    // three gets rank 2 from its position.
    std::swap(list[0], list[1]);
    model.setRows(buildRequestRows(list, list, paths, false));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.data(model.index(0), RequestRowsModel::RequestIdRole).toLongLong(), 2);
    EXPECT_EQ(model.data(model.index(1), RequestRowsModel::RankRole).toInt(), 2);
}
