// The requests screen: tabs, lists, export bar, export and the reset after it.

#include "ConsoleFakes.h"

#include "console/RequestDetailRow.h"
#include "console/CompactRequestRow.h"
#include "console/CompactRequestsTab.h"
#include "console/RequestsView.h"
#include "model/LocalizedString.h"
#include "Waits.h"
#include "live/RequestStore.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::console;
using namespace jukora::console::test;

namespace {

QList<qint64> rowIds(const RequestsView &view)
{
    QList<qint64> ids;
    for (const RequestRowFields &row : view.rows()->rows())
        ids << row.request.id;
    return ids;
}

// Builds the expected tab text from the same string table the view uses, so the checks hold in any
// language. The count is filled into the " (%1)" part before the two are joined, so a count of 3
// appends " (3)" and a placeholder in the translation would stay untouched.
QString label(const char *key, int count)
{
    return localizedString(QString::fromLatin1(key)) + QStringLiteral(" (%1)").arg(count);
}

} // namespace

TEST(RequestsView, TabsCountAndOrderTheirLists)
{
    ConsoleRig rig;
    rig.make();
    RequestsView view;
    rig.handTo(view);
    EXPECT_EQ(view.tabs(), QStringList({"pending", "confirmed", "played", "declined"}));
    EXPECT_EQ(view.tabLabels(), QStringList({label("requests_tab_pending", 0), label("requests_tab_confirmed", 0),
                                             label("requests_tab_played", 0), label("requests_tab_declined", 0)}));
    // No tab has been selected yet, so the clock icon is that of the tab the view starts on,
    // pending.
    EXPECT_TRUE(view.isEmpty());
    EXPECT_EQ(view.emptyIcon(), QStringLiteral("clock"));

    // The values are chosen to exercise ordering: requests 1 and 3 tie at 5, and confirmed request
    // 5 has no time at all.
    rig.requestStore->setRequests({
        makeRequest(1, RequestStatus::pending, 5),
        makeRequest(2, RequestStatus::pending, 9),
        makeRequest(3, RequestStatus::pending, 5),
        makeRequest(4, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T20:10:00Z")),
        makeRequest(5, RequestStatus::confirmed, 0),
        makeRequest(6, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T21:00:00Z")),
        makeRequest(7, RequestStatus::played),
        makeRequest(8, RequestStatus::declined),
        makeRequest(9, RequestStatus::played),
    });
    EXPECT_EQ(view.tabLabels(), QStringList({label("requests_tab_pending", 3), label("requests_tab_confirmed", 3),
                                             label("requests_tab_played", 2), label("requests_tab_declined", 1)}));
    // Pending runs from the highest third argument of makeRequest down: request 2 with 9 leads,
    // then 1 and 3, which tie at 5 and keep the store's order.
    EXPECT_EQ(rowIds(view), QList<qint64>({2, 1, 3}));
    EXPECT_FALSE(view.showsExportBar());

    view.setSelectedTab(QStringLiteral("confirmed"));
    // Confirmed runs from the latest time back: 6 at 21:00, 4 at 20:10, and 5 last because it has
    // no time.
    EXPECT_EQ(rowIds(view), QList<qint64>({6, 4, 5}));
    EXPECT_TRUE(view.showsExportBar());
    view.setSelectedTab(QStringLiteral("played"));
    EXPECT_EQ(rowIds(view), QList<qint64>({7, 9}));
    view.setSelectedTab(QStringLiteral("declined"));
    EXPECT_EQ(rowIds(view), QList<qint64>({8}));

    // setRequests replaces the whole list. The declined tab is still selected, so the view counts
    // as empty although the store holds a pending request.
    rig.requestStore->setRequests({makeRequest(1, RequestStatus::pending, 5)});
    EXPECT_TRUE(view.isEmpty());
    EXPECT_EQ(view.emptyIcon(), QStringLiteral("xmark.circle"));
    EXPECT_EQ(view.emptyTitleKey(), QStringLiteral("requests_empty_declined"));
    EXPECT_EQ(view.emptyDescriptionKey(), QStringLiteral("requests_empty_declined_desc"));
    view.setSelectedTab(QStringLiteral("played"));
    EXPECT_EQ(view.emptyIcon(), QStringLiteral("play.circle"));
}

TEST(RequestsView, ExportBarFollowsTheActiveEventsSoftware)
{
    // The first four cases each lack one thing the export bar needs: an active event, a saved
    // entry, a software value, or a value that is not empty. shownName is compared only where
    // hasSoftware is true.
    const struct {
        const char *name;
        bool saveEntry;
        std::optional<QString> software;
        QString activeId;
        bool hasSoftware;
        QString shownName;
    } cases[] = {
        {"no active event", true, QStringLiteral("serato"), QString(), false, QString()},
        {"active event without saved entry", false, std::nullopt, QStringLiteral("evt1"), false, QString()},
        {"saved entry without software", true, std::nullopt, QStringLiteral("evt1"), false, QString()},
        {"empty software key", true, QString(), QStringLiteral("evt1"), false, QString()},
        {"rekordbox", true, QStringLiteral("rekordbox"), QStringLiteral("evt1"), true, QStringLiteral("Rekordbox")},
        {"streaming key", true, QStringLiteral("spotify"), QStringLiteral("evt1"), true, QStringLiteral("spotify")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps the event saved by one case from reaching the next.
        ConsoleRig rig;
        if (c.saveEntry)
            rig.saveEventWithSoftware(c.software);
        AppSettings settings = LiveObjectsRig::defaultSettings();
        // The active event is set before make(), so the view meets it as its starting state and
        // not as a later change.
        settings.activeEventId = c.activeId;
        rig.make(settings);
        RequestsView view;
        rig.handTo(view);
        EXPECT_EQ(view.hasDjSoftware(), c.hasSoftware);
        if (c.hasSoftware) {
            // A known key gets its display name, "rekordbox" becoming "Rekordbox", while "spotify"
            // is shown as it stands and still counts as software.
            EXPECT_EQ(view.djSoftwareName(), c.shownName);
            EXPECT_EQ(view.eventName(), QStringLiteral("Saved evt1"));
        }
    }
}

TEST(RequestsView, SuccessfulExportAsksForTheResetAndClearsItsMessageAfterThreeSeconds)
{
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("serato"));
    rig.make();
    RequestsView view;
    // Puts the view's timers on the rig's clock, which the exact 2999 ms and 1 ms steps below
    // depend on.
    view.setScheduler(rig.scheduler.get());
    rig.handTo(view);
    view.setSelectedTab(QStringLiteral("confirmed"));
    EXPECT_FALSE(view.canExport()); // nothing confirmed

    rig.requestStore->setRequests({makeRequest(1, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T20:00:00Z")),
                                       makeRequest(2, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T21:00:00Z"))});
    EXPECT_TRUE(view.canExport());
    // Keeps the sync open for 500 ms of rig time, so the state during a running export can be
    // checked. startExport returns at once, unlike runExport, which other tests wait for.
    rig.dj.syncDelay = 500ms;
    view.startExport();
    EXPECT_TRUE(view.isExporting());
    EXPECT_FALSE(view.canExport());
    // A request confirmed while the export runs is not among the reset's ids.
    rig.requestStore->modifyRequests(
        [](QList<MusicRequest> &list) { list << makeRequest(3, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T22:00:00Z")); });
    view.startExport(); // ignored while one runs
    rig.scheduler->advance(500ms);

    EXPECT_FALSE(view.isExporting());
    // One hand-over for two startExport calls: the second was dropped, not queued until the first
    // had ended.
    EXPECT_EQ(rig.dj.confirmedHandedOver.size(), 1);
    // The ids follow the confirmed tab's order, latest first. Request 3, at 22:00, would lead the
    // list if the ids were taken at the end of the export instead of its start.
    EXPECT_EQ(view.exportedRequestIds(), QList<qint64>({2, 1}));
    EXPECT_TRUE(view.showPostExportResetAlert());
    EXPECT_EQ(view.exportMessage(), localizedString(QStringLiteral("requests_export_playlist")));
    EXPECT_FALSE(view.exportMessageIsFailure());
    // 2999 ms leaves the message up and one more makes 3000, so both sides of the limit are
    // pinned.
    rig.scheduler->advance(2999ms);
    EXPECT_TRUE(view.hasExportMessage());
    rig.scheduler->advance(1ms);
    EXPECT_FALSE(view.hasExportMessage());

    // Cancel closes the alert and keeps the ids; nothing is sent.
    view.closeResetAlert();
    EXPECT_FALSE(view.showPostExportResetAlert());
    EXPECT_EQ(view.exportedRequestIds(), QList<qint64>({2, 1}));
    EXPECT_TRUE(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).isEmpty());
}

TEST(RequestsView, PartialExportNamesWhatStayedBehindAndOffersOnlyTheRestToMarkPlayed)
{
    // Four confirmed, one of them in the library: the DJ learns that three
    // did not reach the DJ program, and only the one that did may be marked played.
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("serato"));
    rig.make();
    // The requests are in the store before the view exists, so the view must pick up the current
    // list at handTo, not just later changes.
    rig.requestStore->setRequests(
        {makeRequest(1, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T23:00:00Z")),
         makeRequest(2, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T22:00:00Z")),
         makeRequest(3, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T21:00:00Z")),
         makeRequest(4, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T20:00:00Z"))});
    rig.dj.notInLibrary = {2, 3, 4};
    RequestsView view;
    view.setScheduler(rig.scheduler.get());
    rig.handTo(view);
    // Runs the event loop until the export has ended. No syncDelay is set here, so the clock need
    // not be advanced.
    QCoro::waitFor(view.runExport());

    // The arguments are songs handed over (1), songs confirmed (4), then the ones left out, in
    // export order.
    EXPECT_EQ(view.exportMessage(),
              localizedString(QStringLiteral("export_left_out"))
                  .arg(1)
                  .arg(4)
                  .arg(QStringLiteral("Artist 2 – Song 2, Artist 3 – Song 3, Artist 4 – Song 4")));
    // A partly successful export counts as a failure for its message, yet the reset alert still
    // opens for the song that got through.
    EXPECT_TRUE(view.exportMessageIsFailure());
    rig.scheduler->advance(10s); // stays until the DJ exports again
    EXPECT_TRUE(view.hasExportMessage());
    EXPECT_TRUE(view.showPostExportResetAlert());
    EXPECT_EQ(view.exportedRequestIds(), QList<qint64>({1}));
    view.markExportedAsPlayed();
    // Gives further updates time to go out, so a call for request 2, 3 or 4 would show in the list
    // below.
    rig.scheduler->advance(1s);
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")),
              QStringList({"updateRequestStatus 1 played"}));
}

TEST(RequestsView, RefusedOrFailedExportShowsAWarningAndNoAlert)
{
    // Covers three places where an export can end: before anything is sent because the list is
    // empty, because rekordbox is open, and in the sync itself. The first two show a translated
    // text, the last passes the error's own text through.
    const struct {
        const char *name;
        QString software;
        bool rekordboxRunning;
        bool confirmed;
        std::optional<DJSoftwareError> syncFailure;
        QString message;
    } cases[] = {
        {"nothing confirmed", QStringLiteral("serato"), false, false, std::nullopt,
         localizedString(QStringLiteral("event_no_requests_to_export"))},
        {"rekordbox running", QStringLiteral("rekordbox"), true, true, std::nullopt,
         localizedString(QStringLiteral("event_dj_software_open_message"))},
        {"DJ software error", QStringLiteral("serato"), false, true, DJSoftwareError {QStringLiteral("Crate gesperrt")},
         QStringLiteral("Crate gesperrt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleRig rig;
        rig.saveEventWithSoftware(c.software);
        rig.make();
        rig.dj.rekordboxRunning = c.rekordboxRunning;
        rig.dj.syncResult = c.syncFailure;
        // The other two cases need a confirmed request, or they would be refused for the empty
        // list and never reach the condition they test.
        if (c.confirmed)
            rig.requestStore->setRequests({makeRequest(1, RequestStatus::confirmed)});
        RequestsView view;
        view.setScheduler(rig.scheduler.get());
        rig.handTo(view);
        QCoro::waitFor(view.runExport());
        EXPECT_EQ(view.exportMessage(), c.message);
        EXPECT_TRUE(view.exportMessageIsFailure());
        EXPECT_FALSE(view.showPostExportResetAlert());
        EXPECT_TRUE(view.exportedRequestIds().isEmpty());
        // Ten seconds is well past the three after which a success message goes.
        rig.scheduler->advance(10s); // a refusal's message stays
        EXPECT_EQ(view.exportMessage(), c.message);
    }
}

TEST(RequestsView, ResetMarksPlayedOneAtATimeAndSkipsRequestsThatChanged)
{
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("serato"));
    rig.make();
    // Descending times make the export order 1, 2, 3, 4, which the steps below rely on.
    rig.requestStore->setRequests({makeRequest(1, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T23:00:00Z")),
                                       makeRequest(2, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T22:00:00Z")),
                                       makeRequest(3, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T21:00:00Z")),
                                       makeRequest(4, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T20:00:00Z"))});
    RequestsView view;
    view.setScheduler(rig.scheduler.get());
    rig.handTo(view);
    QCoro::waitFor(view.runExport());
    ASSERT_EQ(view.exportedRequestIds(), QList<qint64>({1, 2, 3, 4}));

    // Set after the export. Each status update now takes 100 ms to answer, which leaves room to
    // change the store between two of them.
    rig.api.delay = 100ms;
    rig.api.failures.insert(1, APIError::serverError(503));
    view.markExportedAsPlayed();
    // The ids and the alert are gone before the first answer arrives, yet request 3 is still sent
    // later, so the running reset does not depend on exportedRequestIds.
    EXPECT_TRUE(view.exportedRequestIds().isEmpty());
    EXPECT_FALSE(view.showPostExportResetAlert());
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")), QStringList({"updateRequestStatus 1 played"}));

    // While the first answer is out, request 2 is declined and 4 disappears.
    rig.requestStore->modifyRequests([](QList<MusicRequest> &list) {
        // Index 1 is request 2, since the store keeps the order given above; removeLast drops
        // request 4.
        list[1].status = RequestStatus::declined;
        list.removeLast();
    });
    // Request 1 now fails with 503. The reset goes on regardless, passes over the declined request
    // 2 and sends 3.
    rig.scheduler->advance(100ms);
    const QString failed = localizedString(QStringLiteral("request_played_failed"), rig.preferences.store())
                               .arg(webservice::ApiFailure(APIError::serverError(503)).localizedDescription(rig.preferences.store()));
    EXPECT_EQ(rig.session->connectionError(), failed);
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")),
              QStringList({"updateRequestStatus 1 played", "updateRequestStatus 3 played"}));
    // Request 3 is answered. The count stays at 2 because request 4 is no longer in the store.
    rig.scheduler->advance(100ms);
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), 2);
    // Request 3 went through: the line clears, request 1 keeps its own error.
    EXPECT_EQ(rig.session->connectionError(), std::nullopt);
    EXPECT_EQ(rig.requests->requestActionError(1), failed);
}

TEST(RequestsView, ResetStopsWhenTheActiveEventChanges)
{
    ConsoleRig rig;
    rig.make();
    rig.requestStore->setRequests({makeRequest(1, RequestStatus::confirmed), makeRequest(2, RequestStatus::confirmed)});
    rig.api.delay = 100ms;
    // Called without a view: the function gets the ids and the event they belong to, so it can
    // tell when another event has become active.
    RequestsView::markPlayedInTurn(rig.requests.get(), rig.settings.get(), {1, 2}, QStringLiteral("evt1"));
    // Changed while request 1 is still unanswered. That update is already out and stays in the
    // record; request 2 must not follow.
    rig.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
    rig.scheduler->advance(100ms);
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")), QStringList({"updateRequestStatus 1 played"}));
}

TEST(RequestsView, RowActionsReachTheStoreAndTheDeck)
{
    ConsoleRig rig;
    rig.make();
    RequestDetailRow row;
    rig.handTo(row);
    MusicRequest request = makeRequest(7, RequestStatus::confirmed);
    row.setRequestValue(QVariant::fromValue(request));
    row.markPlayed();
    row.loadToDeck(3);
    row.loadToDeck(5); // no such deck
    row.copySearchText();
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")), QStringList({"updateRequestStatus 7 played"}));
    // The recorded call reads request id, then deck, so deck 5 would have left a second entry
    // here.
    EXPECT_EQ(rig.dj.calls.filter(QStringLiteral("loadTrackToDeck")), QStringList({"loadTrackToDeck 7 3"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Artist 7 - Song 7"));

    // A refused action shows at the row, also at a row made anew for the same
    // request, and goes once the next action of the request goes through.
    rig.api.failures.insert(7, APIError::unauthorized());
    row.confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row.errorText().isEmpty(); }, jukora::test::kGiveUpMs));
    // An unauthorized answer is worded as an expired session, placed inside the text for a failed
    // confirm.
    const QString signInAgain = localizedString(QStringLiteral("request_confirm_failed"), rig.preferences.store())
                                    .arg(localizedString(QStringLiteral("error_session_expired"), rig.preferences.store()));
    EXPECT_EQ(row.errorText(), signInAgain);
    // This row never ran the action. It shows the error because errors are kept by request id
    // outside the rows, and request 8 below stays without one.
    CompactRequestRow compact;
    compact.setRequestValue(QVariant::fromValue(request));
    rig.handTo(compact);
    EXPECT_EQ(compact.errorText(), signInAgain);
    RequestDetailRow other;
    rig.handTo(other);
    other.setRequestValue(QVariant::fromValue(makeRequest(8, RequestStatus::pending)));
    EXPECT_TRUE(other.errorText().isEmpty());
    // Attached while the error is already showing, so the single signal waited for is the one that
    // clears it. The clearing action is a different one, from a different row, than the one that
    // failed.
    QSignalSpy cleared(&compact, &RequestRowActions::errorTextChanged);
    rig.api.failures.remove(7);
    compact.decline();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleared.count() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(compact.errorText().isEmpty());
    EXPECT_TRUE(row.errorText().isEmpty());
    EXPECT_FALSE(row.errorIsUnsure());

    // One whose answer was lost says its outcome is unsure, as such, until
    // the service's next list (the list the desk reads for it waits on the clock).
    rig.api.failures.insert(
        7, webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")});
    rig.api.replyDelay = 1s;
    row.confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return compact.errorIsUnsure(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(compact.errorText(), webservice::ApiFailure::unsureDescription(rig.preferences.store()));
    EXPECT_TRUE(row.errorIsUnsure());
    rig.requests->requestStore()->setRequests({makeRequest(7, RequestStatus::confirmed)});
    EXPECT_TRUE(compact.errorText().isEmpty());
    EXPECT_FALSE(compact.errorIsUnsure());
    rig.api.failures.remove(7);
    rig.api.replyDelay = 0ms;
    // Lets the delayed read from the lost answer finish before the calls are counted below.
    rig.scheduler->advance(1s);

    // Demo requests never reach the web service.
    const qsizetype sent = rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size();
    // A negative id marks a demo request. The count is compared with the one taken just before,
    // because the earlier actions already left calls in the record.
    request.id = -3;
    row.setRequest(request);
    row.markPlayed();
    row.confirm();
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), sent);
}

// The deck buttons show once VirtualDJ's bridge connects and go when it
// drops: the lists follow the manager's own change, with nothing else changing.
TEST(RequestsView, DeckButtonsFollowTheBridge)
{
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("virtualdj"));
    rig.make();
    QTemporaryDir dir;
    Track track;
    track.id = 10; // the track of request 1
    track.folderPath = dir.filePath(QStringLiteral("t.mp3"));
    // Creates an empty file on disk, so the track's path leads to something that exists.
    QFile(*track.folderPath).open(QIODevice::WriteOnly);
    rig.session->setCachedTracks({track});
    rig.requestStore->setRequests({makeRequest(1, RequestStatus::pending)});
    RequestsView view;
    rig.handTo(view);
    CompactRequestsTab compact;
    rig.handTo(compact);
    // Reads the first row of both lists anew at each call, so it sees rebuilt rows; both lists
    // must hold a row.
    const auto deckButtons = [&] {
        return std::pair(view.rows()->rows().first().canLoadToDeck, compact.rows()->rows().first().canLoadToDeck);
    };
    // The track is cached and its file exists, so the bridge is all that is missing. This has to
    // hold for the later switch to true to mean anything.
    ASSERT_EQ(deckButtons(), std::pair(false, false));

    rig.dj.virtualDJStatus = {BridgeStatus::Kind::connected, QStringLiteral("8.5")};
    // Setting the status field announces nothing by itself; this call is what tells the views to
    // look again.
    rig.dj.notifyChanged();
    EXPECT_EQ(deckButtons(), std::pair(true, true));

    rig.dj.virtualDJStatus = {BridgeStatus::Kind::unreachable, QString()};
    rig.dj.notifyChanged();
    EXPECT_EQ(deckButtons(), std::pair(false, false));
}
