// The statistics screen's figures and export, the QR code screen and the web
// console screen on fakes.

#include "ProfilesFakes.h"

#include "QRView.h"
#include "StatsView.h"
#include "RelativeTime.h"
#include "WebConsoleAddress.h"
#include "WebConsoleView.h"

#include "live/EventSession.h"
#include "live/RequestStore.h"
#include "model/EventLinks.h"
#include "model/LocalizedString.h"
#include "model/SavedEvent.h"
#include "ui/HandedIn.h"
#include "ui/SaveFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::profiles;
using namespace jukora::profiles::test;
using namespace std::chrono_literals;

namespace {

// Makes an entry whose four status counts are chosen by the caller, while votes, messages and
// guests are the same each time. Sums over several entries are then easy to foresee: two entries
// give 20 votes, 4 messages and 6 guests.
SingleEventStats eventStats(const QString &id, qint64 pending, qint64 confirmed, qint64 played, qint64 declined)
{
    SingleEventStats s;
    s.eventId = id;
    s.eventName = id;
    s.pendingCount = pending;
    s.confirmedCount = confirmed;
    s.playedCount = played;
    s.declinedCount = declined;
    s.totalVotes = 10;
    s.messageCount = 2;
    s.uniqueGuests = 3;
    // Deliberately far from uniqueGuests: the totals and the CSV expect 3 guests for an event, so
    // using this field by mistake would show at once.
    s.guestCount = 99;
    return s;
}

// Takes the votes before the status, the other way round from makeRequest(). The title is built
// from the id, so id 1 appears as "T1" in the export.
MusicRequest votedRequest(qint64 id, qint64 votes, RequestStatus status = RequestStatus::pending)
{
    MusicRequest r = makeRequest(id, status, votes);
    r.title = QStringLiteral("T%1").arg(id);
    return r;
}

} // namespace

// Checks the pure calculations behind the screen: the sums, the widths of the status bar, the
// badge texts and the order of the requests by votes.
TEST(StatsFigures, TotalsBarWidthsAndTopTen)
{
    const QList<SingleEventStats> events {eventStats(QStringLiteral("a"), 1, 2, 3, 4), eventStats(QStringLiteral("b"), 1, 0, 0, 0)};
    const StatsTotals totals = statsTotals(events);
    // In order: pending 1+1, confirmed 2+0, played 3+0, declined 4+0, then votes 10+10, messages
    // 2+2 and guests 3+3.
    EXPECT_EQ(totals, (StatsTotals {2, 2, 3, 4, 20, 4, 6}));
    // The sum of the four status counts, 2+2+3+4.
    EXPECT_EQ(totals.requests(), 11);
    EXPECT_EQ(statsTotals({}), StatsTotals {});

    EventStats bar;
    bar.pendingCount = 1;
    bar.declinedCount = 3;
    // One pending of four requests takes a quarter of 400 and three declined take the rest. A
    // status without requests gets no width.
    EXPECT_EQ(RequestStatusBar(bar).widths(400), (std::array<double, 4> {100, 0, 0, 300}));
    // With no requests there is nothing to divide by, and the widths must come out as 0 instead of
    // an undefined number.
    EXPECT_EQ(RequestStatusBar(EventStats()).widths(400), (std::array<double, 4> {0, 0, 0, 0}));
    // The pills speak the interface language (German here), never the wire's words.
    EXPECT_EQ(StatusBadge(RequestStatus::pending).text(), QStringLiteral("Offen"));
    EXPECT_EQ(StatusBadge(RequestStatus::confirmed).text(), QStringLiteral("Bestätigt"));
    EXPECT_EQ(StatusBadge(RequestStatus::played).text(), QStringLiteral("Gespielt"));
    EXPECT_EQ(StatusBadge(RequestStatus::declined).text(), QStringLiteral("Abgelehnt"));
    EXPECT_EQ(StatusBadge(RequestStatus::played).colorName(), QStringLiteral("blue"));
    const QVariantList figures = EventStatRow(eventStats(QStringLiteral("a"), 1, 2, 3, 4), true).toRow().value("figures").toList();
    ASSERT_EQ(figures.size(), 4);
    // The first figure is the number of requests, 1+2+3+4.
    EXPECT_EQ(figures.at(0).toMap().value("value").toLongLong(), 10);
    EXPECT_EQ(figures.at(2).toMap().value("label").toString(), QStringLiteral("Votes"));

    // Votes 5, 9, 9, 1, 0, ...: ten rows, the two nines first in list order; every status counts.
    QList<MusicRequest> requests {votedRequest(1, 5), votedRequest(2, 9, RequestStatus::declined),
                                  votedRequest(3, 9, RequestStatus::played), votedRequest(4, 1)};
    // Adds seven requests without votes to the four above. That makes eleven, one more than the
    // limit asked for below.
    for (qint64 id = 5; id <= 11; ++id)
        requests << votedRequest(id, 0);
    const QList<MusicRequest> top = requestsByVotes(requests, 10);
    ASSERT_EQ(top.size(), 10);
    // Equal votes keep the order of the list, so id 2 stands before id 3 with 9 votes each. Ids 1
    // and 4 follow, then the ones without votes from id 5 on, and id 11 falls off the end.
    EXPECT_EQ(top.at(0).id, 2);
    EXPECT_EQ(top.at(1).id, 3);
    EXPECT_EQ(top.at(2).id, 1);
    EXPECT_EQ(top.at(4).id, 5);
    EXPECT_EQ(top.at(9).id, 10);
    // Without a limit the whole list is returned, still sorted.
    EXPECT_EQ(requestsByVotes(requests).size(), 11);
    EXPECT_EQ(requestsByVotes(requests).at(10).id, 11);
}

// Checks single fields first and then the whole text: two tables with a blank line between them
// and no line break at the end.
TEST(StatsFigures, CsvFieldsAndLayout)
{
    const struct {
        const char *text;
        const char *field;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+1", "'+1"},
        {"-x", "'-x"},
        {"@cmd", "'@cmd"},
        {"\tTab", "'\tTab"},
        {"=a,b", "\"'=a,b\""},
        {"Ünïcødé ✨", "Ünïcødé ✨"},
        {"", ""},
    };
    // A comma, a quote or a line break puts the field in quotes, with inner quotes doubled. A
    // leading =, +, -, @ or tab gets an apostrophe, since spreadsheets may read such text as a
    // formula. The apostrophe comes first and the quotes go around it, as "=a,b" shows.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csvTextField(QString::fromUtf8(c.text)), QString::fromUtf8(c.field));
    }
    // With no events and no requests both header lines are still written, so the layout does not
    // depend on the data.
    EXPECT_EQ(statsCsv({}, {}), QStringLiteral("Event,Requests,Pending,Confirmed,Played,Declined,Votes,Messages,Guests\n\n"
                                               "Title,Artist,Votes,Status"));
    // The comma in the name makes this a quoted field, which must not shift the columns after it.
    SingleEventStats e = eventStats(QStringLiteral("Summer, 2026"), 1, 2, 3, 4);
    MusicRequest played = votedRequest(1, 2, RequestStatus::played);
    played.artist = QStringLiteral("-minus");
    // The requests are passed with the one-vote entry first and come out sorted by votes, so T1
    // stands above T2. The status is written in the wire's words here, not in the interface
    // language as on the badges.
    EXPECT_EQ(statsCsv({e}, {votedRequest(2, 1), played}),
              QStringLiteral("Event,Requests,Pending,Confirmed,Played,Declined,Votes,Messages,Guests\n"
                             "\"Summer, 2026\",10,1,2,3,4,10,2,3\n\n"
                             "Title,Artist,Votes,Status\n"
                             "T1,'-minus,2,played\n"
                             "T2,Artist 2,1,pending"));
}

// Covers both ends of a load: a failure that falls back on the session's live counters, and two
// overlapping loads of which the newer one counts.
TEST(StatsView, LoadFallbackAndNewestLoadDecides)
{
    jukora::test::ScreenRig app;
    app.make();
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Live Party");
    app.session->setEvent(event);
    EventStats live;
    live.pendingCount = 4;
    live.totalVotes = 7;
    // The event and its counters go into the session before the load, as the fallback entry is
    // built from them.
    app.session->setStats(live);
    FakeProfilesCalls api;
    api.clock = app.scheduler.get();
    StatsView view;
    app.handTo(view);
    view.setApi(&api);

    // The failure: one entry of the live counters, the error line.
    api.stats = [] { return ApiResult<QList<SingleEventStats>>(APIError::serverError(500)); };
    // No delay is set yet, so the failure is handled before this call returns.
    view.reloadStats();
    ASSERT_EQ(view.allEventStats().size(), 1);
    EXPECT_EQ(view.allEventStats().at(0), fallbackStatsEntry(QStringLiteral("evt1"), QStringLiteral("Live Party"), live, 0));
    EXPECT_EQ(view.loadError(), localizedString(QStringLiteral("stats_only_active_event"))
                                    .arg(webservice::ApiFailure(APIError::serverError(500)).localizedDescription()));
    // The table is for comparing events and stays hidden while there is just one entry.
    EXPECT_FALSE(view.showEventsTable());
    // The live counters hold 4 pending requests and no others, so the figure is 4.
    EXPECT_EQ(view.tiles().at(0).toMap().value("value").toString(), QStringLiteral("4"));

    // Two loads with waiting replies: the newer decides, the older is dropped.
    int answer = 0;
    api.stats = [&] {
        // Counts calls in the order they are made, so the first load gets "old" even though its
        // reply comes last.
        ++answer;
        return answer == 1 ? QList<SingleEventStats> {eventStats(QStringLiteral("old"), 1, 0, 0, 0)}
                           : QList<SingleEventStats> {eventStats(QStringLiteral("evt1"), 0, 1, 0, 0),
                                                      eventStats(QStringLiteral("evt2"), 0, 0, 1, 0)};
    };
    // The first load waits 300 ms, the second 100 ms.
    api.delays = {300ms, 100ms};
    view.reloadStats();
    EXPECT_TRUE(view.isLoading());
    // Starting a load takes away the error line of the one before, without waiting for the new
    // result.
    EXPECT_EQ(view.loadError(), QString());
    view.reloadStats();
    app.scheduler->advance(100ms);
    // The older reply is still outstanding, but it no longer keeps the screen busy.
    EXPECT_FALSE(view.isLoading());
    app.scheduler->advance(200ms);
    // If the late reply had been written, there would be a single entry named "old".
    ASSERT_EQ(view.allEventStats().size(), 2);
    EXPECT_TRUE(view.showEventsTable());
    const QVariantList rows = view.eventRows();
    // A row is active when its event id is that of the session's event, here "evt1".
    EXPECT_TRUE(rows.at(0).toMap().value("isActive").toBool());
    EXPECT_FALSE(rows.at(1).toMap().value("isActive").toBool());
    // The widths are summed over both events: one confirmed and one played request, so each takes
    // half of 100.
    EXPECT_EQ(view.barWidths(100), (QVariantList {0.0, 50.0, 50.0, 0.0}));
}

// Without its calls (a wiring fault, logged) the figures' load ends at once
// with "not available".
TEST(StatsView, WithoutItsCallsTheLoadSaysNotAvailable)
{
    jukora::test::ScreenRig app;
    app.make();
    StatsView view;
    app.handTo(view);
    // setApi() has not been called on this view, and handTo() does not supply these calls.
    view.reloadStats();
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.loadError(), ui::notAvailableText());
}

// Follows the export from the press to the file on disk, then tries a folder that has to be made
// and a path that cannot work.
TEST(StatsView, ExportWritesTheTextOfThePressAndReportsAFailedWrite)
{
    jukora::test::ScreenRig app;
    app.make();
    FakeProfilesCalls api;
    StatsView view;
    app.handTo(view);
    view.setApi(&api);
    // The umlaut in the event name gives the byte comparison below something to find if the text
    // is not written as UTF-8.
    api.stats = [] { return QList<SingleEventStats> {eventStats(QStringLiteral("Ä"), 1, 0, 0, 0)}; };
    view.reloadStats();
    DJEvent shown;
    shown.id = QStringLiteral("evt1");
    // The slash cannot stay in a file name, so the proposed name has "_" in its place.
    shown.eventName = QStringLiteral("Sommer/Fest");
    app.session->setEvent(shown);
    // Fixes the text to be written. The file dialog comes later, and figures that arrive in
    // between must not change the export.
    view.exportStatsCSV();
    const QString atPress = view.csvText();
    // Named after the event and the day of the figures, not as any earlier export of another day.
    EXPECT_EQ(view.exportFileName(),
              QStringLiteral("Jukora-Stats-Sommer_Fest-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    app.requestStore->setRequests({votedRequest(1, 1)}); // after the press: not in the file

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("jukora-stats.csv"));
    // Takes the address as a URL, the form in which a file dialog delivers it.
    ASSERT_TRUE(view.writeExport(QUrl::fromLocalFile(path)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Compared byte for byte, so neither a byte order mark nor a line break at the end may be
    // added on the way to the disk.
    EXPECT_EQ(bytes, atPress.toUtf8());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith('\n'));
    EXPECT_EQ(view.exportError(), QString());

    EXPECT_EQ(view.exportConfirmation(), ui::savedWhereText(path));

    // A typed name without ".csv" (as Qt's dialog hands it over) in a folder
    // that does not exist yet: the folder is made.
    ASSERT_TRUE(view.writeExport(QUrl(dir.filePath(QStringLiteral("no/such/folder/stats")))));
    // The address had no file scheme and the name no extension. The file is still found under the
    // plain path, with ".csv" added.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("no/such/folder/stats.csv"))));

    // A file where the folder should be: the red line with the reason in the
    // interface language, no file, and the text kept for another try.
    const QString missing = path + QStringLiteral("/stats.csv");
    // The path uses the CSV written above as if it were a folder, so creating that folder has to
    // fail.
    EXPECT_FALSE(view.writeExport(QUrl::fromLocalFile(missing)));
    // The line is nested: the reason names the file in the way, the folder error wraps the reason,
    // and the export's own text wraps both.
    EXPECT_EQ(view.exportError(),
              localizedString(QStringLiteral("stats_export_failed"))
                  .arg(localizedString(QStringLiteral("save_error_folder"))
                           .arg(path, localizedString(QStringLiteral("save_reason_file_in_the_way")).arg(path))));
    // The confirmation of the earlier write must go, or success and failure would stand side by
    // side.
    EXPECT_EQ(view.exportConfirmation(), QString());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(view.pendingExport(), atPress);
}

// Starts without a loaded event, then loads one whose id and name need escaping, and ends with the
// rules for proposed file names.
TEST(QRView, LinksProfilePinAndFileName)
{
    jukora::test::ScreenRig app;
    app.api.baseUrl = QStringLiteral("http://127.0.0.1:8080/");
    app.make();
    EventPreferences prefs = EventPreferences::defaults();
    prefs.djProfileId = 7;
    prefs.startsAt = QStringLiteral("2024-06-01T20:00:00Z");
    SavedEvent saved = makeSavedEvent(QStringLiteral("evt1"), prefs);
    saved.eventName = QStringLiteral("Summer");
    // Stored before the refresh, because the profile id and the start day are taken from the saved
    // event.
    SavedEvent::saveAll({saved});
    FakeProfilesCalls api;
    api.clock = app.scheduler.get();
    api.profiles = [] { return QList<DJProfileEntry> {makeProfile(7, QStringLiteral("P"))}; };
    QRView view;
    view.setApi(&api);
    app.handTo(view);

    // No loaded event: no links, no code; copy leaves the clipboard alone; save does nothing.
    view.refreshQRScreen();
    EXPECT_EQ(view.guestLink(), QString());
    EXPECT_FALSE(view.hasQRImage());
    // Known text is put in first, so the check can tell an untouched clipboard from an emptied
    // one.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    view.copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    // Without a loaded event the name falls back to "Event". The day is the local one: 20:00 UTC
    // can already be the next day further east, so the expected name is converted in the same way.
    EXPECT_EQ(view.proposedFileName(), QStringLiteral("Jukora-QR-Event-%1.png")
                                           .arg(QDateTime(QDate(2024, 6, 1), QTime(20, 0), QTimeZone::utc())
                                                    .toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))));

    DJEvent event;
    // The blank and the slash test the escaping. The slash becomes %2F, which keeps the id a
    // single part of the path.
    event.id = QStringLiteral("evt 1/x");
    event.eventName = QStringLiteral("Sommer/Fest");
    app.session->setEvent(event);
    EXPECT_EQ(view.guestLink(), QStringLiteral("http://127.0.0.1:8080/evt%201%2Fx"));
    EXPECT_EQ(view.djLink(), QStringLiteral("http://127.0.0.1:8080/dj/evt%201%2Fx"));
    EXPECT_TRUE(view.hasQRImage());
    // Measured in device independent units, so the result is 300 on screens with a higher pixel
    // ratio too.
    EXPECT_DOUBLE_EQ(view.qrImage().deviceIndependentSize().width(), 300.0);
    EXPECT_TRUE(view.proposedFileName().startsWith(QStringLiteral("Jukora-QR-Sommer_Fest-")));
    view.copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.guestLink());

    // The PIN, masked until revealed.
    EXPECT_TRUE(view.showPinRow());
    // Four bullet characters stand in for the PIN until it is revealed.
    EXPECT_EQ(view.pinText(), QString(4, QChar(0x2022)));
    view.setPinRevealed(true);
    EXPECT_EQ(view.pinText(), QStringLiteral("1234"));

    // File names: zone, fractions, date alone, no start.
    const auto qrCodeFileName = [](const QString &name, const std::optional<QString> &startsAt) {
        // Joins the two steps that make a file name. Where startDay() finds no day, the name
        // simply ends without a date.
        return ui::proposedSaveName(ui::SavedThing::qrCode, name, ui::startDay(startsAt));
    };
    EXPECT_EQ(qrCodeFileName(QStringLiteral("A"), std::nullopt), QStringLiteral("Jukora-QR-A.png"));
    // A name that ends in a dot never gives two dots before the extension.
    EXPECT_EQ(qrCodeFileName(QStringLiteral("Sommerfest & Co."), std::nullopt), QStringLiteral("Jukora-QR-Sommerfest & Co.png"));
    // Dots and blanks at the end of the name are removed before the day is added. Only the year is
    // compared, so the local time zone has no influence.
    EXPECT_EQ(qrCodeFileName(QStringLiteral("Party ... "), QStringLiteral("2024-06-01T12:00:00Z")).startsWith(QStringLiteral("Jukora-QR-Party-2024")), true);
    // A start with fractions of a second yields no day, and neither does the date alone in the
    // next check.
    EXPECT_EQ(qrCodeFileName(QStringLiteral("A"), QStringLiteral("2024-06-01T20:00:00.5Z")), QStringLiteral("Jukora-QR-A.png"));
    EXPECT_EQ(qrCodeFileName(QStringLiteral("A"), QStringLiteral("2024-06-01")), QStringLiteral("Jukora-QR-A.png"));
    // 12:00 at two hours ahead of UTC is 10:00 UTC, and the local day of that moment goes into the
    // name.
    EXPECT_EQ(qrCodeFileName(QStringLiteral("A"), QStringLiteral("2024-06-01T12:00:00+02:00")),
              QStringLiteral("Jukora-QR-A-%1.png").arg(QDateTime(QDate(2024, 6, 1), QTime(10, 0), QTimeZone::utc())
                                                           .toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))));
}

// Two quick refreshes: the older profile reply (the previous event's) is dropped.
TEST(QRView, TheNewestProfileLoadDecides)
{
    jukora::test::ScreenRig app;
    app.make();
    EventPreferences prefs = EventPreferences::defaults();
    // loadActiveProfile() needs this id, for without one it sends no request, as the end of the
    // test shows.
    prefs.djProfileId = 7;
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)});
    FakeProfilesCalls api;
    api.clock = app.scheduler.get();
    int answer = 0;
    api.profiles = [&] {
        DJProfileEntry p = makeProfile(7, QStringLiteral("P"));
        // The PIN tells the two replies apart: "1111" belongs to the first call, "2222" to the
        // second.
        p.djPin = ++answer == 1 ? QStringLiteral("1111") : QStringLiteral("2222");
        return QList<DJProfileEntry> {p};
    };
    api.delays = {300ms, 100ms};
    QRView view;
    view.setApi(&api);
    app.handTo(view);
    view.setPinRevealed(true);
    view.loadActiveProfile();
    view.loadActiveProfile();
    // Long enough for both replies: the newer one at 100 ms and the older one at 300 ms, which
    // would overwrite the PIN if it were not dropped.
    app.scheduler->advance(300ms);
    ASSERT_TRUE(view.activeProfile());
    EXPECT_EQ(view.activeProfile()->djPin, QStringLiteral("2222"));

    // Without a profile id: no PIN row and no request.
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"))});
    // Clears the record of the two loads above, so an empty list afterwards proves that nothing
    // was sent.
    api.calls.clear();
    view.loadActiveProfile();
    // The profile loaded before must be let go as well, or its PIN row would stay.
    EXPECT_FALSE(view.showPinRow());
    EXPECT_TRUE(api.calls.isEmpty());
}

// Checks the two helpers of the console screen without a view: how the address is put together and
// how a moment is put into words.
TEST(WebConsole, AddressAndRelativeTimes)
{
    // The base address is accepted with or without a slash at its end, and the result has one
    // slash before "console" either way.
    EXPECT_EQ(webConsoleAddress(QStringLiteral("https://api.example/"), std::nullopt),
              QUrl(QStringLiteral("https://api.example/console/")));
    // The fragment is passed on as given. The %2B must stay escaped, since a decoded plus sign
    // could be read as something else by the page.
    EXPECT_EQ(webConsoleAddress(QStringLiteral("https://api.example"), QStringLiteral("jkAccess=a%2Bb&jkEvent=e")),
              QUrl(QStringLiteral("https://api.example/console/#jkAccess=a%2Bb&jkEvent=e")));
    // A blank and a control character make the fragment unusable. It is then left out as a whole,
    // and the console can still be opened.
    EXPECT_EQ(webConsoleAddress(QStringLiteral("https://api.example"), QStringLiteral("bad fragment\x01")),
              QUrl(QStringLiteral("https://api.example/console/")));
    EXPECT_EQ(webConsoleAddress(QStringLiteral("https://api.example"), QStringLiteral("x")).host(),
              QStringLiteral("api.example"));

    // A fixed moment is passed in as the present, so the results do not depend on the day the test
    // runs.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc());
    const struct {
        qint64 secondsAgo;
        const char *en;
        const char *de;
    } cases[] = {
        {0, "now", "jetzt"},
        {59, "now", "jetzt"},
        {60, "1 minute ago", "vor 1 Minute"},
        {5 * 60, "5 minutes ago", "vor 5 Minuten"},
        {2 * 3600, "2 hours ago", "vor 2 Stunden"},
        {26 * 3600, "yesterday", "gestern"},
        {2 * 86400, "2 days ago", "vorgestern"},
        {3 * 86400, "3 days ago", "vor 3 Tagen"},
        {8 * 86400, "last week", "letzte Woche"},
        {400 * 86400, "last year", "letztes Jahr"},
        {-5 * 60, "in 5 minutes", "in 5 Minuten"},
        {-86400, "tomorrow", "morgen"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        // The sign is turned round, so a negative value lies in the future: -300 gives a moment
        // five minutes ahead.
        const QDateTime moment = now.addSecs(-c.secondsAgo);
        // The unit changes at its full size: 59 seconds are still "now", 60 are a minute. One day,
        // week or year back has words of its own, and German also has one for two days, where
        // English counts.
        EXPECT_EQ(relativeTimeText(moment, now, QStringLiteral("en")), QString::fromUtf8(c.en));
        EXPECT_EQ(relativeTimeText(moment, now, QStringLiteral("de")), QString::fromUtf8(c.de));
    }
}

// The reload: busy while the session's reloads wait, then the time of its end.
TEST(WebConsole, ReloadShowsItsProgressAndItsEnd)
{
    jukora::test::ScreenRig app;
    app.make();
    // Makes the session's reloads wait, so the busy state can be seen before they end.
    app.api.replyDelay = 100ms;
    WebConsoleView view;
    app.handTo(view);
    QDateTime now(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc());
    // Captured by reference, so the test moves the view's clock just by changing the variable.
    view.setClock([&] { return now; });
    QList<QUrl> opened;
    // Collects the addresses in place of opening a browser, and returns true to report success.
    view.setUrlOpener([&](const QUrl &url) { opened << url; return true; });
    EXPECT_EQ(view.lastRefreshText(QStringLiteral("en")), QString());
    view.refreshNow();
    EXPECT_TRUE(view.isRefreshing());
    // The time is noted when the reload ends, not when it is started.
    EXPECT_FALSE(view.hasLastRefresh());
    // Moves in steps, so that a reload sent on the reply to an earlier one gets its turn as well.
    for (int i = 0; i < 5; ++i)
        app.scheduler->advance(100ms);
    EXPECT_FALSE(view.isRefreshing());
    ASSERT_TRUE(view.hasLastRefresh());
    // Only the clock moves and no new reload runs, so the text must be worked out from the noted
    // time whenever it is asked for.
    now = now.addSecs(5 * 60);
    EXPECT_EQ(view.lastRefreshText(QStringLiteral("en")),
              localizedString(QStringLiteral("web_console_last_refresh")).arg(QStringLiteral("5 minutes ago")));
    view.openConsole();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).path(), QStringLiteral("/console/"));
    EXPECT_FALSE(opened.at(0).hasFragment()); // no session
}
