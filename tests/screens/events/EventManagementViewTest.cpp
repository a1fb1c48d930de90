// The events screen's state and actions on fakes of the web service, the
// central state and the DJ software manager.

#include "EventsFakes.h"
#include "events/EventBridgeRow.h"
#include "events/EventRows.h"
#include "ui/HandedIn.h"

#include "live/RequestStore.h"
#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "ui/HandedIn.h"
#include "ui/SaveFile.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTimeZone>

#include <functional>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::events;
using namespace jukora::events::test;
using namespace std::chrono_literals;

namespace {

DJProfileEntry profile(qint64 id, QString name, QString logo = QString())
{
    DJProfileEntry p;
    p.id = id;
    p.profileName = name;
    p.djPin = QStringLiteral("pin-%1").arg(id);
    p.logoUrl = logo;
    return p;
}

DJOwnedEvent serverEvent(QString id, QString name, std::optional<QString> created = {}, std::optional<QString> starts = {})
{
    DJOwnedEvent e;
    e.id = id;
    e.eventName = name;
    e.djName = QStringLiteral("DJ Server");
    e.createdAt = created;
    e.startsAt = starts;
    return e;
}

SavedEvent stored(QString id, std::optional<EventPreferences> preferences = {})
{
    SavedEvent e = makeSavedEvent(id, preferences);
    e.eventName = QStringLiteral("Event ") + id;
    e.djName = QStringLiteral("DJ ") + id;
    return e;
}

QString text(const char *key)
{
    return localizedString(QString::fromLatin1(key));
}

// The service's record of each event: named "Event <id>", online while
// `online` holds its id.
void answerRecords(EventsRig &rig, const QSet<QString> &online)
{
    rig.app.api.event = [&online](QString id) {
        DJEvent e;
        e.id = id;
        e.eventName = QStringLiteral("Event ") + id;
        e.isActive = online.contains(id);
        return ApiResult<DJEvent>(e);
    };
}

// The error line of a switch to "Event evt2" from "Event evt1": its parts in
// order, "online_failed" and "previous_live" with the failures given, any
// other part the text of that key.
QString switchErrorLine(const QStringList &parts, const ApiStatus &onlineFailure, const ApiStatus &previousFailure)
{
    QStringList texts;
    for (const QString &part : parts) {
        if (part == QLatin1String("online_failed"))
            texts << text("event_online_failed")
                         .arg(QStringLiteral("Event evt2"),
                              webservice::ApiFailure(onlineFailure.failure()).localizedDescription());
        else if (part == QLatin1String("previous_live"))
            texts << text("event_previous_still_live")
                         .arg(QStringLiteral("Event evt1"),
                              webservice::ApiFailure(previousFailure.failure()).localizedDescription());
        else
            texts << text(part.toLatin1().constData());
    }
    return texts.join(QLatin1Char(' '));
}

// The success line of a create that switched to its event and took it online.
QString createdAndOnline(const QString &eventName)
{
    return text("event_created").arg(QStringLiteral("new-id")) + QLatin1Char('\n')
           + text("event_now_online").arg(eventName);
}

} // namespace

TEST(EventManagementView, FreshScreenHasTheFormDefaults)
{
    EventsRig rig;
    EventManagementView &view = rig.make();
    EXPECT_TRUE(view.savedEvents().isEmpty());
    EXPECT_TRUE(view.errorMessage().isEmpty());
    EXPECT_FALSE(view.showNewEventSheet() || view.copyForm()->shown() || view.qrCode()->shown()
                 || view.alerts()->deleteEvent());
    EXPECT_EQ(view.newForm()->eventType(), QStringLiteral("club"));
    EXPECT_EQ(view.newForm()->accentColor(), QStringLiteral("#7C3AED"));
    EXPECT_EQ(view.newForm()->maxRequests(), 3);
    EXPECT_EQ(view.newForm()->maxVotes(), 15);
    EXPECT_EQ(view.newForm()->tipAmountText(), QStringLiteral("1, 2, 5"));
    EXPECT_EQ(view.editForm()->activityVoteOnlyThreshold(), 100);
    EXPECT_EQ(view.editForm()->activityVoteOnlyWindowMinutes(), 5);
    EXPECT_EQ(view.editForm()->messageCooldownSeconds(), 0);
    EXPECT_TRUE(view.editForm()->showNowPlaying());
    EXPECT_TRUE(rig.api.calls.isEmpty()); // building the screen loads nothing
}

TEST(EventManagementView, AppearingShowsTheStoreThenTheMergedList)
{
    EventsRig rig;
    SavedEvent b = stored(QStringLiteral("B"), EventPreferences());
    b.lastUsedAt = QStringLiteral("2026-01-01T10:00:00Z");
    SavedEvent::saveAll({b, stored(QStringLiteral("C"))});
    rig.api.replyDelay = 1s;
    rig.api.events = [] {
        return QList<DJOwnedEvent> {serverEvent(QStringLiteral("A"), QStringLiteral("Alpha")),
                                    serverEvent(QStringLiteral("B"), QStringLiteral("Beta"))};
    };
    EventManagementView &view = rig.make();
    view.appeared();
    ASSERT_EQ(view.savedEvents().size(), 2); // the store, before the service answers
    rig.app.scheduler->advance(1s);
    const QList<SavedEvent> shown = view.savedEvents();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id, QStringLiteral("B"));
    EXPECT_EQ(shown[0].eventName, QStringLiteral("Beta"));
    EXPECT_EQ(shown[0].lastUsedAt, b.lastUsedAt);
    EXPECT_EQ(shown[1].id, QStringLiteral("A"));
    EXPECT_EQ(SavedEvent::loadAll().size(), 3);

    // A failed request keeps what is shown.
    rig.api.events = [] { return ApiResult<QList<DJOwnedEvent>>(APIError::serverError(500)); };
    view.loadEvents();
    rig.app.scheduler->advance(1s);
    EXPECT_EQ(view.savedEvents(), shown);
}

TEST(EventManagementView, BeginEditFillsTheFormWithFallbacks)
{
    const struct {
        const char *name;
        QString eventType;
        std::optional<QString> accent;
        std::optional<QString> startsAt;
        QString wantType;
        QString wantAccent;
        bool wantStart;
    } cases[] = {
        {"known type and colour", "wedding", QStringLiteral("#112233"), QStringLiteral("2026-06-12T21:30:00Z"), "wedding",
         "#112233", true},
        {"unknown type", "rave", std::nullopt, std::nullopt, "club", "#7C3AED", false},
        {"fractional start", "club", std::nullopt, QStringLiteral("2026-06-12T21:30:00.000Z"), "club", "#7C3AED", false},
        {"bare date", "club", std::nullopt, QStringLiteral("2026-06-12"), "club", "#7C3AED", false},
        {"offset start", "club", std::nullopt, QStringLiteral("2026-06-12T23:30:00+02:00"), "club", "#7C3AED", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventsRig rig;
        EventManagementView &view = rig.make();
        EventPreferences p;
        p.eventType = c.eventType;
        p.accentColor = c.accent;
        p.startsAt = c.startsAt;
        p.tipAmounts = {3, 7};
        p.libraryIds = {4, 4, 9};
        SavedEvent e = stored(QStringLiteral("x"), p);
        view.beginEdit(e);
        EXPECT_EQ(view.editForm()->eventType(), c.wantType);
        EXPECT_EQ(view.editForm()->accentColor(), c.wantAccent);
        EXPECT_EQ(view.editForm()->startsAtEnabled(), c.wantStart);
        if (c.wantStart)
            EXPECT_EQ(isoDateTimeText(view.editForm()->startsAt()), QStringLiteral("2026-06-12T21:30:00Z"));
        else
            EXPECT_EQ(view.editForm()->startsAt(), rig.clockNow);
        EXPECT_EQ(view.editForm()->eventName(), e.eventName); // the saved event's names
        EXPECT_EQ(view.editForm()->tipAmountText(), QStringLiteral("3, 7"));
        EXPECT_EQ(view.editForm()->selectedLibraryIds(), (QList<qint64> {4, 9}));
        EXPECT_TRUE(view.selectedEvent().has_value());
    }
}

TEST(EventManagementView, EditorLoadsItsChoicesInOrderAndShowsFailures)
{
    EventsRig rig;
    rig.api.replyDelay = 1s;
    rig.api.profiles = [] { return ApiResult<QList<DJProfileEntry>>(APIError::serverError(503)); };
    rig.api.libraries = [] { return QList<DJLibrary> {DJLibrary {5, QStringLiteral("Main"), 10, std::nullopt}}; };
    EventManagementView &view = rig.make();
    EventPreferences p;
    p.activePlaylistId = 77;
    view.beginEdit(stored(QStringLiteral("x"), p));
    EXPECT_TRUE(view.editForm()->isLoadingPlaylists());
    EXPECT_TRUE(view.isLoadingLibraries());
    rig.app.scheduler->advance(5s);
    EXPECT_EQ(rig.app.dj.calls.first(), QStringLiteral("refreshBridgeStatuses"));
    EXPECT_EQ(rig.api.calls, (QStringList {"fetchProfiles", "fetchPlaylists", "fetchLibraries"}));
    EXPECT_TRUE(view.hasLoadedProfiles());
    EXPECT_TRUE(view.availableProfiles().isEmpty());
    EXPECT_FALSE(view.editForm()->isLoadingPlaylists());
    EXPECT_FALSE(view.isLoadingLibraries());
    EXPECT_EQ(view.availableLibraries().size(), 1);
    EXPECT_EQ(view.editForm()->activePlaylistId(), std::optional<qint64>(77));
    EXPECT_EQ(view.errorMessage(), webservice::ApiFailure(APIError::serverError(503)).localizedDescription());
}

// An event whose libraries were never chosen is served by the ones its
// imports linked to it: the form shows those as chosen, for the event it was
// opened for, even when the DJ opened another one meanwhile.
TEST(EventManagementView, TheFormShowsTheLibrariesThatServeTheEvent)
{
    EventsRig rig;
    rig.api.replyDelay = 1s;
    rig.api.libraries = [] {
        return QList<DJLibrary> {DJLibrary {5, QStringLiteral("rekordbox"), 30, std::nullopt, QStringList {"x"}},
                                 DJLibrary {6, QStringLiteral("Summer Party"), 30, std::nullopt, QStringList {"x", "y"}},
                                 DJLibrary {7, QStringLiteral("Other"), 3, std::nullopt, QStringList {"y"}},
                                 DJLibrary {8, QStringLiteral("Unknown"), 1, std::nullopt, std::nullopt}};
    };
    EventManagementView &view = rig.make();
    view.beginEdit(stored(QStringLiteral("x")));
    EXPECT_TRUE(view.editForm()->selectedLibraryIds().isEmpty());
    rig.app.scheduler->advance(5s);
    EXPECT_EQ(view.editForm()->selectedLibraryIds(), (QList<qint64> {5, 6}));

    // A choice the DJ made stays what the form shows.
    EventPreferences chosen;
    chosen.libraryIds = {7};
    view.beginEdit(stored(QStringLiteral("x"), chosen));
    rig.app.scheduler->advance(5s);
    EXPECT_EQ(view.editForm()->selectedLibraryIds(), (QList<qint64> {7}));

    // The first event's libraries arrive while the second is open.
    view.beginEdit(stored(QStringLiteral("x")));
    rig.app.scheduler->advance(1500ms);
    view.beginEdit(stored(QStringLiteral("y")));
    rig.app.scheduler->advance(10s);
    EXPECT_EQ(view.editForm()->target()->id, QStringLiteral("y"));
    EXPECT_EQ(view.editForm()->selectedLibraryIds(), (QList<qint64> {6, 7}));
}

// Closing the form with its close button asks first while it holds a change
// Save has not stored: the libraries it shows once they load are no change,
// "keep editing" keeps the form, a saved form closes at once, and discarding
// closes it with its change dropped.
TEST(EventManagementView, ClosingAChangedFormAsksFirst)
{
    EventsRig rig;
    rig.api.libraries = [] {
        return QList<DJLibrary> {DJLibrary {5, QStringLiteral("rekordbox"), 30, std::nullopt, QStringList {"evt1"}}};
    };
    const SavedEvent event = stored(QStringLiteral("evt1"));
    SavedEvent::saveAll({event});
    EventManagementView &view = rig.make();
    view.beginEdit(event);
    rig.app.scheduler->advance(5s);
    ASSERT_EQ(view.editForm()->selectedLibraryIds(), (QList<qint64> {5}));
    view.closeEdit();
    EXPECT_FALSE(view.alerts()->discardEdits());
    EXPECT_FALSE(view.hasSelection());

    const struct {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"name", [&] { view.editForm()->setEventName(QStringLiteral("Renamed")); }},
        {"date", [&] { view.editForm()->setStartsAtEnabled(true); }},
        {"banner", [&] { view.editForm()->setBannerData(QByteArray("png")); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        view.beginEdit(SavedEvent::loadAll().first());
        rig.app.scheduler->advance(5s);
        c.change();
        view.closeEdit();
        EXPECT_TRUE(view.alerts()->discardEdits());
        EXPECT_TRUE(view.hasSelection());
        view.alerts()->setDiscardEdits(false); // keep editing
        EXPECT_TRUE(view.hasSelection());
        view.discardEdit();
        EXPECT_FALSE(view.hasSelection());
        EXPECT_FALSE(view.alerts()->discardEdits());
    }

    view.beginEdit(SavedEvent::loadAll().first());
    rig.app.scheduler->advance(5s);
    view.editForm()->setEventName(QStringLiteral("Saved name"));
    view.saveEdit();
    rig.app.scheduler->advance(5s);
    ASSERT_EQ(view.successMessage(), text("event_updated").arg(QStringLiteral("Saved name")));
    view.closeEdit();
    EXPECT_FALSE(view.alerts()->discardEdits());
    EXPECT_FALSE(view.hasSelection());
}

// A screen not handed its calls (a wiring fault, logged) answers each action
// with "not available": nothing is sent, nothing waits, nothing is stored.
TEST(EventManagementView, ActionsWithoutTheCallsSayNotAvailable)
{
    const SavedEvent event = stored(QStringLiteral("evt1"), EventPreferences());
    const struct {
        const char *name;
        std::function<void(EventManagementView &)> act;
    } actions[] = {
        {"a new event's form", [](EventManagementView &view) { view.openNewEvent(); }},
        {"an edit's form", [&](EventManagementView &view) { view.beginEdit(event); }},
        {"saving an edit",
         [&](EventManagementView &view) {
             view.beginEdit(event);
             view.editForm()->setEventName(QStringLiteral("Renamed"));
             view.saveEdit();
         }},
        {"the vote-only switch",
         [](EventManagementView &view) {
             view.appeared(); // lists the saved event (the service's list fails)
             view.setVoteOnlyAt(QStringLiteral("evt1"), true);
         }},
        {"creating",
         [](EventManagementView &view) {
             view.setAvailableProfiles({profile(7, QStringLiteral("DJ Profile"))});
             view.newForm()->setProfileId(7);
             view.newForm()->setEventName(QStringLiteral("Summer"));
             view.confirmCreate();
         }},
        {"copying",
         [&](EventManagementView &view) {
             view.beginCopy(event);
             view.confirmCopy();
         }},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.name);
        EventsRig rig;
        SavedEvent::saveAll({event});
        EventManagementView &view = rig.make();
        view.setApi(nullptr);
        rig.api.events = [] { return ApiResult<QList<DJOwnedEvent>>(APIError::serverError(500)); };
        a.act(view);
        rig.app.scheduler->advance(5s);
        EXPECT_EQ(view.errorMessage(), ui::notAvailableText());
        EXPECT_FALSE(view.isLoadingLibraries());
        EXPECT_FALSE(view.editForm()->isLoadingPlaylists());
        EXPECT_TRUE(view.successMessage().isEmpty());
        EXPECT_EQ(SavedEvent::loadAll(), QList<SavedEvent> {event});
    }
}

TEST(EventManagementView, FlowControlDefaultsApplyOnlyWhileTheFormIsShown)
{
    EventsRig rig;
    EventManagementView &view = rig.make();
    EventPreferences on;
    on.activityVoteOnlyEnabled = true;
    on.messageCooldownSeconds = 0;
    on.activityVoteOnlyThreshold = 0;
    view.beginEdit(stored(QStringLiteral("a"), on)); // the first value shown
    EXPECT_EQ(view.editForm()->messageCooldownSeconds(), 0);
    EXPECT_EQ(view.editForm()->activityVoteOnlyThreshold(), 0);

    view.editForm()->setActivityVoteOnlyEnabled(false);
    view.editForm()->setActivityVoteOnlyEnabled(true);
    EXPECT_EQ(view.editForm()->messageCooldownSeconds(), 30);
    EXPECT_EQ(view.editForm()->activityVoteOnlyThreshold(), 50);

    view.editForm()->setMessageCooldownSeconds(45);
    view.editForm()->setActivityVoteOnlyThreshold(120);
    view.editForm()->setActivityVoteOnlyEnabled(false);
    view.editForm()->setActivityVoteOnlyEnabled(true);
    EXPECT_EQ(view.editForm()->messageCooldownSeconds(), 45);
    EXPECT_EQ(view.editForm()->activityVoteOnlyThreshold(), 120);

    // Serato turns now playing off, in the open form only.
    view.editForm()->setActiveDjSoftware(QStringLiteral("serato"));
    EXPECT_FALSE(view.editForm()->showNowPlaying());
}

TEST(EventManagementView, SlowStageAndPlaylistSearch)
{
    for (const auto &[threshold, slow] : {std::pair {50, 40}, {15, 12}, {10, 8}, {1, 1}, {0, 1}})
        EXPECT_EQ(EventForm::slowStageCount(threshold), slow) << threshold;

    QList<ServerPlaylist> playlists;
    for (const char *name : {"Techno Night", "House", "Hightech", "tech"}) {
        ServerPlaylist p;
        p.id = playlists.size() + 1;
        p.name = QString::fromLatin1(name);
        playlists.append(p);
    }
    QStringList found;
    for (const ServerPlaylist &p : EventForm::filterPlaylists(playlists, QStringLiteral("TECH")))
        found << p.name;
    EXPECT_EQ(found, (QStringList {"Techno Night", "Hightech", "tech"}));
    EXPECT_EQ(EventForm::filterPlaylists(playlists, QString()).size(), 4);
    EXPECT_TRUE(EventForm::filterPlaylists(playlists, QStringLiteral("tech ")).isEmpty()); // not trimmed
}

TEST(EventManagementView, StartLabelReadsOnlyStrictTimesInTheLocalZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QLocale locale(QLocale::German, QLocale::Germany);
    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    const auto future = startLabel(QStringLiteral("2026-05-01T20:00:00Z"), now, locale);
    ASSERT_TRUE(future.has_value());
    EXPECT_TRUE(future->isFuture);
    EXPECT_EQ(future->text, QStringLiteral("01.05.26 22:00"));
    const auto offset = startLabel(QStringLiteral("2026-05-01T13:00:00+01:00"), now, locale);
    ASSERT_TRUE(offset.has_value());
    EXPECT_FALSE(offset->isFuture); // exactly now is not ahead
    EXPECT_EQ(offset->text, QStringLiteral("01.05.26 14:00"));
    for (const char *bad : {"2030-05-01T20:00:00.000Z", "2030-05-01", "2030-05-01T20:00:00", "2030-02-30T20:00:00Z", ""})
        EXPECT_FALSE(startLabel(QString::fromLatin1(bad), now, locale).has_value()) << bad;
    EXPECT_FALSE(startLabel(std::nullopt, now, locale).has_value());
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST(EventManagementView, RowFlagsOnlyForTheActiveEvent)
{
    EventsRig rig;
    rig.app.tokens.bearer = QStringLiteral("token");
    EventManagementView &view = rig.make();
    QCoro::waitFor(rig.app.session->connectToEvent());
    ASSERT_TRUE(rig.app.session->isAuthenticated());
    rig.app.requestStore.get()->setRequests({makeRequest(1, RequestStatus::confirmed)});
    EventPreferences voteOnly;
    voteOnly.voteOnlyMode = true;
    const SavedEvent active = stored(QStringLiteral("evt1"), voteOnly);
    const SavedEvent other = stored(QStringLiteral("evt2"));
    view.beginEdit(other);

    const auto a = view.rowFlags(active);
    EXPECT_TRUE(a.isOnline);
    EXPECT_TRUE(a.isVoteOnly);
    EXPECT_FALSE(a.isActive);
    EXPECT_TRUE(a.hasConfirmedRequests);
    EXPECT_TRUE(a.hasNewRequests);
    const auto b = view.rowFlags(other);
    EXPECT_EQ(b, (RowFlags {false, true, false, false, false}));

    rig.app.requests->setExportedRequestIds({1});
    EXPECT_FALSE(view.rowFlags(active).hasNewRequests);
    EXPECT_TRUE(view.rowFlags(active).hasConfirmedRequests);
}

TEST(EventManagementView, GoingOnlineAndOfflineReportTheServicesAnswer)
{
    // The active, connected event: only setEventOnline, and a refusal says it did not go online.
    {
        EventsRig rig;
        rig.app.tokens.bearer = QStringLiteral("token");
        EventManagementView &view = rig.make();
        QCoro::waitFor(rig.app.session->connectToEvent());
        rig.app.api.calls.clear();
        rig.app.api.status = [] { return ApiStatus(APIError::serverError(500)); };
        view.startGoOnline(stored(QStringLiteral("evt1")));
        EXPECT_EQ(rig.app.api.calls, (QStringList {"setEventActive evt1 1"}));
        EXPECT_EQ(view.errorMessage(),
                  text("event_online_failed")
                          .arg(QStringLiteral("Event evt1"),
                               webservice::ApiFailure(APIError::serverError(500)).localizedDescription())
                      + QLatin1Char(' ') + text("event_none_live"));
        EXPECT_TRUE(view.successMessage().isEmpty());
        EXPECT_FALSE(view.isConnecting());

        view.startGoOffline(stored(QStringLiteral("evt1")));
        EXPECT_EQ(view.errorMessage(), webservice::ApiFailure(APIError::serverError(500)).localizedDescription());
        rig.app.api.status = [] { return ApiStatus(Done {}); };
        view.startGoOffline(stored(QStringLiteral("evt1")));
        EXPECT_EQ(view.successMessage(), text("event_now_offline").arg(QStringLiteral("Event evt1")));
        EXPECT_TRUE(view.errorMessage().isEmpty());
    }
    // Another event: the old one goes offline first, then the new one is made active and connected.
    {
        EventsRig rig;
        rig.app.tokens.bearer = QStringLiteral("token");
        EventManagementView &view = rig.make();
        SavedEvent::saveAll({stored(QStringLiteral("evt1")), stored(QStringLiteral("evt2"))});
        view.startGoOnline(stored(QStringLiteral("evt2")));
        const QStringList active = rig.app.api.callsStartingWith(QStringLiteral("setEventActive"));
        ASSERT_GE(active.size(), 2);
        EXPECT_EQ(active[0], QStringLiteral("setEventActive evt1 0"));
        EXPECT_EQ(active[1], QStringLiteral("setEventActive evt2 1"));
        EXPECT_EQ(rig.app.settings->current().activeEventId, QStringLiteral("evt2"));
        EXPECT_EQ(view.successMessage(), text("event_now_online").arg(QStringLiteral("Event evt2")));
        EXPECT_FALSE(view.isConnecting());
    }
    // Switching off a row that is not the active event does nothing.
    {
        EventsRig rig;
        EventManagementView &view = rig.make();
        view.startGoOffline(stored(QStringLiteral("evt2")));
        EXPECT_FALSE(view.isConnecting());
        EXPECT_TRUE(rig.app.api.calls.isEmpty());
    }
}

TEST(EventManagementView, ExportTextsAndTheResetLoop)
{
    EventsRig rig;
    rig.app.tokens.bearer = QStringLiteral("token");
    EventManagementView &view = rig.make();
    QCoro::waitFor(rig.app.session->connectToEvent());
    rig.app.requestStore.get()->setRequests({makeRequest(1, RequestStatus::confirmed, 0, QStringLiteral("a")),
                                                makeRequest(2, RequestStatus::confirmed, 0, QStringLiteral("b")),
                                                makeRequest(3, RequestStatus::confirmed, 0, QStringLiteral("c"))});
    rig.app.requests->setExportedRequestIds({1, 2});
    rig.app.dj.syncResult.reset();
    view.startExport(stored(QStringLiteral("evt1")));
    EXPECT_EQ(view.successMessage(), text("event_exported_new").arg(1).arg(3));
    EXPECT_EQ(view.alerts()->exportedIds(), (QList<qint64> {3, 2, 1}));
    EXPECT_TRUE(view.alerts()->exportReset());
    EXPECT_FALSE(view.isExporting());

    view.startExport(stored(QStringLiteral("evt1")));
    EXPECT_EQ(view.successMessage(), text("event_playlist_updated").arg(3));

    // The reset marks played only what is still confirmed; a failure goes to the central state.
    rig.app.requestStore.get()->setRequests({makeRequest(1, RequestStatus::confirmed),
                                                makeRequest(2, RequestStatus::declined),
                                                makeRequest(3, RequestStatus::confirmed)});
    rig.app.api.calls.clear();
    int call = 0;
    rig.app.api.status = [&call] { return ++call == 1 ? ApiStatus(APIError::serverError(503)) : ApiStatus(Done {}); };
    view.confirmExportReset();
    EXPECT_TRUE(view.alerts()->exportedIds().isEmpty());
    EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), 2);
    // The refused one keeps its error at its request; the line the dashboard
    // shows went with the next request the service took.
    EXPECT_TRUE(rig.app.requests->requestActionError(1).has_value() || rig.app.requests->requestActionError(3).has_value());

    // Tracks not in the library do not go over: the DJ is told which, and
    // only the request that went over is offered to be marked played.
    rig.app.requests->setExportedRequestIds({});
    rig.app.requestStore.get()->setRequests({makeRequest(1, RequestStatus::confirmed, 0, QStringLiteral("a")),
                                             makeRequest(2, RequestStatus::confirmed, 0, QStringLiteral("b"))});
    rig.app.dj.notInLibrary = {2};
    view.startExport(stored(QStringLiteral("evt1")));
    EXPECT_EQ(view.successMessage(), text("event_exported_new").arg(1).arg(1));
    EXPECT_EQ(view.errorMessage(), text("export_left_out").arg(1).arg(2).arg(QStringLiteral("Artist 2 – Song 2")));
    EXPECT_EQ(view.alerts()->exportedIds(), QList<qint64> {1});
    EXPECT_EQ(rig.app.requests->exportedRequestIds(), QSet<qint64> {1});
    rig.app.dj.notInLibrary.clear();

    // Nothing confirmed.
    rig.app.requestStore.get()->setRequests({});
    view.startExport(stored(QStringLiteral("evt1")));
    EXPECT_EQ(view.errorMessage(), text("event_no_requests_to_export"));

    // Another row exports nothing.
    view.startExport(stored(QStringLiteral("evt2")));
    EXPECT_FALSE(view.isExporting());

    // rekordbox keeps its lists locked while it runs: the DJ is told to close it.
    EventPreferences rekordbox;
    rekordbox.activeDjSoftware = QStringLiteral("rekordbox");
    SavedEvent::saveAll({stored(QStringLiteral("evt1"), rekordbox)});
    rig.app.dj.rekordboxRunning = true;
    view.startExport(stored(QStringLiteral("evt1")));
    EXPECT_TRUE(view.alerts()->djSoftwareRunning());
    EXPECT_FALSE(view.isExporting());
}

TEST(EventManagementView, VoteOnlyKeepsTheServicesPreferencesAndUndoesARefusal)
{
    // Stored preferences: stored at once, then sent.
    {
        EventsRig rig;
        EventPreferences p;
        p.maxVotesPerGuest = 9;
        SavedEvent::saveAll({stored(QStringLiteral("evt2"), p)});
        EventManagementView &view = rig.make();
        QCoro::waitFor(view.setVoteOnly(stored(QStringLiteral("evt2")), true));
        ASSERT_EQ(rig.api.sentPreferences.size(), 1);
        EXPECT_EQ(rig.api.sentPreferences[0].first, QStringLiteral("evt2"));
        EXPECT_TRUE(rig.api.sentPreferences[0].second.voteOnlyMode);
        EXPECT_EQ(rig.api.sentPreferences[0].second.maxVotesPerGuest, 9);
        EXPECT_TRUE(SavedEvent::loadAll().first().preferences->voteOnlyMode);
        EXPECT_EQ(rig.api.calls.count(QStringLiteral("fetchEvents")), 1); // the list anew, as the service has it
    }
    // The start the row shows (the service's, merged into the entry) is sent,
    // never an older or missing copy in the stored preferences, which the
    // service would take as a new start or as "no start".
    for (const std::optional<QString> &kept : {std::optional<QString>(QStringLiteral("2026-04-01T20:00:00Z")),
                                               std::optional<QString>()}) {
        SCOPED_TRACE(kept ? "stale start kept" : "no start kept");
        EventsRig rig;
        EventPreferences p;
        p.startsAt = kept;
        SavedEvent event = stored(QStringLiteral("evt2"), p);
        event.startsAt = QStringLiteral("2026-06-01T20:00:00Z");
        SavedEvent::saveAll({event});
        EventManagementView &view = rig.make();
        QCoro::waitFor(view.setVoteOnly(event, true));
        ASSERT_EQ(rig.api.sentPreferences.size(), 1);
        EXPECT_EQ(rig.api.sentPreferences[0].second.startsAt, std::optional<QString>(QStringLiteral("2026-06-01T20:00:00Z")));
    }
    // None stored: the service's record first, only the mode changed.
    {
        EventsRig rig;
        SavedEvent::saveAll({stored(QStringLiteral("evt2"))});
        rig.api.preferences = [](QString) {
            EventPreferences p;
            p.bannerUrl = QStringLiteral("http://img/banner");
            p.maxRequestsPerGuest = 8;
            return ApiResult<EventPreferences>(p);
        };
        EventManagementView &view = rig.make();
        QCoro::waitFor(view.setVoteOnly(stored(QStringLiteral("evt2")), true));
        EXPECT_EQ(rig.api.calls.first(), QStringLiteral("fetchPreferencesOf evt2"));
        ASSERT_EQ(rig.api.sentPreferences.size(), 1);
        EXPECT_EQ(rig.api.sentPreferences[0].second.bannerUrl, std::optional<QString>(QStringLiteral("http://img/banner")));
        EXPECT_EQ(rig.api.sentPreferences[0].second.maxRequestsPerGuest, 8);
        EXPECT_TRUE(rig.api.sentPreferences[0].second.voteOnlyMode);
    }
    // The fetch fails: nothing sent, nothing stored, the error shown.
    {
        EventsRig rig;
        SavedEvent::saveAll({stored(QStringLiteral("evt2"))});
        rig.api.preferences = [](QString) { return ApiResult<EventPreferences>(APIError::notFound()); };
        EventManagementView &view = rig.make();
        QCoro::waitFor(view.setVoteOnly(stored(QStringLiteral("evt2")), true));
        EXPECT_TRUE(rig.api.sentPreferences.isEmpty());
        EXPECT_FALSE(SavedEvent::loadAll().first().preferences.has_value());
        EXPECT_EQ(view.errorMessage(), webservice::ApiFailure(APIError::notFound()).localizedDescription());
    }
    // The service refuses, with its answer held while the list shows the new mode.
    {
        EventsRig rig;
        SavedEvent::saveAll({stored(QStringLiteral("evt2"), EventPreferences())});
        rig.api.replyDelay = 1s;
        rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
        EventManagementView &view = rig.make();
        view.setVoteOnly(stored(QStringLiteral("evt2")), true);
        EXPECT_TRUE(view.savedEvents().first().preferences->voteOnlyMode);
        rig.app.scheduler->advance(3s);
        EXPECT_FALSE(SavedEvent::loadAll().first().preferences->voteOnlyMode);
        EXPECT_FALSE(view.errorMessage().isEmpty());
    }
    // The DJ leaves the screen before the refusal comes: it is undone all the
    // same, and a screen shown again lists the old mode.
    {
        EventsRig rig;
        SavedEvent::saveAll({stored(QStringLiteral("evt2"), EventPreferences())});
        rig.api.replyDelay = 1s;
        rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
        rig.make().setVoteOnly(stored(QStringLiteral("evt2")), true);
        EXPECT_TRUE(SavedEvent::loadAll().first().preferences->voteOnlyMode);
        rig.view.reset();
        EventManagementView shownAgain;
        rig.app.handTo(shownAgain);
        shownAgain.setActions(rig.actions.get());
        shownAgain.setApi(&rig.api);
        rig.app.scheduler->advance(3s);
        EXPECT_FALSE(SavedEvent::loadAll().first().preferences->voteOnlyMode);
        ASSERT_EQ(shownAgain.savedEvents().size(), 1);
        EXPECT_FALSE(shownAgain.savedEvents().first().preferences->voteOnlyMode);
    }
    // An event no longer saved: nothing at all.
    {
        EventsRig rig;
        EventManagementView &view = rig.make();
        QCoro::waitFor(view.setVoteOnly(stored(QStringLiteral("gone")), true));
        EXPECT_TRUE(rig.api.calls.isEmpty());
    }
}

// A screen not handed the session's actions logs the wiring fault: create
// and the vote-only switch say "not available" and change nothing.
TEST(EventManagementView, WithoutTheSessionsActionsNothingIsSent)
{
    EventsRig rig;
    rig.api.profiles = [] {
        return QList<DJProfileEntry> {profile(7, QStringLiteral("DJ Profile"), QStringLiteral("http://logo"))};
    };
    SavedEvent::saveAll({stored(QStringLiteral("evt2"), EventPreferences())});
    EventManagementView &view = rig.make();
    view.setActions(nullptr);

    QCoro::waitFor(view.setVoteOnly(stored(QStringLiteral("evt2")), true));
    EXPECT_EQ(view.errorMessage(), ui::notAvailableText());
    EXPECT_TRUE(rig.api.sentPreferences.isEmpty());
    EXPECT_FALSE(SavedEvent::loadAll().first().preferences->voteOnlyMode);

    view.setErrorMessage(QString());
    QCoro::waitFor(view.prepareNewEvent());
    view.newForm()->setEventName(QStringLiteral("Summer"));
    view.confirmCreate();
    EXPECT_EQ(view.errorMessage(), ui::notAvailableText());
    EXPECT_TRUE(rig.api.created.isEmpty());
    EXPECT_FALSE(view.isConnecting());
}

TEST(EventManagementView, NewEventPreparationTellsAFailedLoadFromNoProfile)
{
    EventsRig rig;
    EventManagementView &view = rig.make();
    rig.api.profiles = [] { return ApiResult<QList<DJProfileEntry>>(webservice::TransportError {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")}); };
    QCoro::waitFor(view.prepareNewEvent());
    EXPECT_FALSE(view.alerts()->noProfile());
    EXPECT_FALSE(view.showNewEventSheet());
    EXPECT_FALSE(view.errorMessage().isEmpty());

    rig.api.profiles = [] { return QList<DJProfileEntry>(); };
    QCoro::waitFor(view.prepareNewEvent());
    EXPECT_TRUE(view.alerts()->noProfile());

    rig.api.profiles = [] { return QList<DJProfileEntry> {profile(7, QStringLiteral("Solo"))}; };
    view.newForm()->setEventName(QStringLiteral("left over"));
    QCoro::waitFor(view.prepareNewEvent());
    EXPECT_TRUE(view.showNewEventSheet());
    EXPECT_EQ(view.newForm()->selectedProfileId(), std::optional<qint64>(7));
    EXPECT_TRUE(view.newForm()->eventName().isEmpty());
    EXPECT_EQ(view.newForm()->djName(), QStringLiteral("DJ Test"));
    EXPECT_EQ(view.newForm()->startsAt(), rig.clockNow);

    rig.api.profiles = [] { return QList<DJProfileEntry> {profile(7, QStringLiteral("A")), profile(8, QStringLiteral("B"))}; };
    QCoro::waitFor(view.prepareNewEvent());
    EXPECT_FALSE(view.newForm()->selectedProfileId().has_value());
    EXPECT_FALSE(view.canCreate());

    // A new event cannot start before now.
    view.newForm()->setStartsAt(rig.clockNow.addDays(-1));
    EXPECT_EQ(view.newForm()->startsAt(), rig.clockNow);
    view.newForm()->setStartsAt(rig.clockNow.addDays(3));
    EXPECT_EQ(view.newForm()->startsAt(), rig.clockNow.addDays(3));
    view.newForm()->setProfileId(8);
    view.newForm()->setEventName(QStringLiteral("  "));
    EXPECT_TRUE(view.canCreate()); // a name of blanks counts
    EXPECT_EQ(view.newForm()->profileName(), QStringLiteral("B"));
}

TEST(EventManagementView, CreatingAnEvent)
{
    EventsRig rig;
    rig.app.tokens.bearer = QStringLiteral("token");
    rig.api.profiles = [] { return QList<DJProfileEntry> {profile(7, QStringLiteral("DJ Profile"), QStringLiteral("http://logo"))}; };
    // The service answers the connect with what it was sent.
    rig.app.api.preferences = [&rig](QString id) {
        for (auto it = rig.api.sentPreferences.crbegin(); it != rig.api.sentPreferences.crend(); ++it) {
            if (it->first == id)
                return ApiResult<EventPreferences>(it->second);
        }
        return ApiResult<EventPreferences>(EventPreferences::defaults());
    };
    EventManagementView &view = rig.make();

    // No profile chosen.
    view.confirmCreate();
    EXPECT_EQ(view.errorMessage(), text("event_select_profile_hint"));
    EXPECT_TRUE(rig.api.created.isEmpty());

    QCoro::waitFor(view.prepareNewEvent());
    view.newForm()->setEventName(QStringLiteral("Summer"));
    view.newForm()->setDjName(QStringLiteral("typed, ignored"));
    view.newForm()->setTipAmountText(QStringLiteral(" 1, 2 ,abc,,5.5,10"));
    view.newForm()->setStartsAtEnabled(true);
    view.newForm()->setStartsAt(QDateTime(QDate(2026, 5, 1), QTime(22, 0), QTimeZone("Europe/Berlin")));
    view.newForm()->setBannerData(QByteArray("png"));
    view.newForm()->setWelcomeMessage(QString());
    rig.app.api.calls.clear();
    view.confirmCreate();

    ASSERT_EQ(rig.api.created.size(), 1);
    EXPECT_EQ(rig.api.created[0].eventName, QStringLiteral("Summer"));
    EXPECT_EQ(rig.api.created[0].djPin, QStringLiteral("pin-7"));
    EXPECT_EQ(rig.api.created[0].profileId, 7);
    EXPECT_EQ(rig.api.created[0].startsAt, std::optional<QString>(QStringLiteral("2026-05-01T20:00:00Z")));
    // The event active so far goes offline before anything else happens to the
    // new one; its preferences reach the service before the connect reads them.
    EXPECT_EQ(rig.api.calls.mid(rig.api.calls.indexOf("createEventForProfile") + 1, 3),
              (QStringList {"setEventActive evt1 0", "uploadImage banner new-id", "updatePreferencesOf new-id"}));
    EXPECT_EQ(rig.app.settings->current().activeEventId, QStringLiteral("new-id"));
    EXPECT_EQ(rig.app.settings->current().djName, QStringLiteral("DJ Profile"));
    EXPECT_TRUE(rig.app.api.callsStartingWith(QStringLiteral("setEventActive new-id 1")).size() == 1);

    const SavedEvent saved = SavedEvent::loadAll().last();
    EXPECT_EQ(saved.id, QStringLiteral("new-id"));
    EXPECT_EQ(saved.djName, QStringLiteral("DJ Profile"));
    ASSERT_TRUE(saved.preferences.has_value());
    EXPECT_EQ(saved.preferences->tipAmounts, (QList<qint64> {1, 2, 10}));
    EXPECT_EQ(saved.preferences->bannerUrl, std::optional<QString>(QStringLiteral("http://img/banner")));
    EXPECT_EQ(saved.preferences->logoUrl, std::optional<QString>(QStringLiteral("http://logo")));
    EXPECT_FALSE(saved.preferences->welcomeMessage.has_value());
    EXPECT_EQ(saved.preferences->djProfileId, std::optional<qint64>(7));
    EXPECT_EQ(rig.api.sentPreferences.last().second.djProfileId, std::optional<qint64>(7));
    EXPECT_EQ(rig.api.sentPreferences.last().first, QStringLiteral("new-id"));
    EXPECT_FALSE(view.showNewEventSheet());
    EXPECT_EQ(view.successMessage(), createdAndOnline(QStringLiteral("Summer")));
    EXPECT_FALSE(view.isConnecting());
    EXPECT_FALSE(rig.app.dj.calls.contains(QStringLiteral("configure"))
                 && rig.app.dj.calls.filter(QStringLiteral("checkEventPlaylist")).size() > 0);

    // Its edit form shows the profile it was made from: no "choose a profile" hint.
    view.beginEdit(SavedEvent::loadAll().last());
    EXPECT_EQ(view.editForm()->profileId(), 7);
    EXPECT_EQ(view.editForm()->profileName(), QStringLiteral("DJ Profile"));
    EXPECT_TRUE(view.canSaveEdit());
    view.closeEdit();

    // A refused creation leaves everything as it was. The new event is live
    // now, so the DJ is asked first.
    rig.api.create = [] { return ApiResult<CreateEventResponse>(APIError::serverMessage(400, QStringLiteral("bad"))); };
    view.setShowNewEventSheet(true);
    view.confirmCreate();
    ASSERT_TRUE(view.takeOver()->shown());
    view.createAndSwitch();
    EXPECT_EQ(view.errorMessage(), localizedString(QStringLiteral("error_action_refused")).arg(400));
    EXPECT_TRUE(view.showNewEventSheet());
}

// One event is live at a time. Creating one while another is live asks
// first, naming the live event and its guests online; each answer does what
// it says. With no event live (none loaded, or the loaded one offline)
// nothing is asked. Saving an edit never takes the live event offline.
TEST(EventManagementView, CreatingWhileAnotherEventIsLiveAsksFirst)
{
    enum class Answer { none, back, createOffline, switchTo };
    const struct {
        const char *name;
        bool connected;      // the active event's record is loaded
        bool liveNow;        // and says it is online
        bool refuseOffline;  // the service refuses to take the new event offline
        Answer answer;
        bool asked;
        QStringList switches; // the screen's own setEventActive calls after the create
        QString activeAfter;
        const char *message;  // success (or, with refuseOffline, error) text
    } cases[] = {
        // A table of cases, one a line: clang-format would give each field a line of its own.
        // clang-format off
        {"nothing loaded", false, false, false, Answer::none, false, {"setEventActive evt1 0"}, "new-id", "event_created"},
        {"loaded, offline", true, false, false, Answer::none, false, {"setEventActive evt1 0"}, "new-id", "event_created"},
        {"live: back", true, true, false, Answer::back, true, {}, "evt1", nullptr},
        {"live: create offline", true, true, false, Answer::createOffline, true, {"setEventActive new-id 0"}, "evt1",
         "event_created_offline"},
        {"live: create offline, refused", true, true, true, Answer::createOffline, true, {"setEventActive new-id 0"},
         "evt1", "event_created_offline_failed"},
        {"live: switch to it", true, true, false, Answer::switchTo, true, {"setEventActive evt1 0"}, "new-id", "event_created"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        [&] {
            EventsRig rig;
            rig.app.tokens.bearer = QStringLiteral("token");
            rig.api.profiles = [] { return QList<DJProfileEntry> {profile(7, QStringLiteral("DJ Profile"))}; };
            rig.app.api.event = [&c](QString id) {
                DJEvent e;
                e.id = id;
                e.eventName = QStringLiteral("Sommerfest");
                e.isActive = c.liveNow;
                e.guestCount = 10;
                return ApiResult<DJEvent>(e);
            };
            SavedEvent::saveAll({stored(QStringLiteral("evt1"))});
            EventManagementView &view = rig.make();
            if (c.connected)
                QCoro::waitFor(rig.app.session->connectToEvent());
            QCoro::waitFor(view.prepareNewEvent());
            view.newForm()->setEventName(QStringLiteral("Geburtstag Lisa"));
            if (c.refuseOffline)
                rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
            rig.api.calls.clear();
            rig.app.api.calls.clear();

            view.confirmCreate();
            ASSERT_EQ(view.takeOver()->shown(), c.asked);
            if (c.asked) {
                EXPECT_TRUE(rig.api.calls.isEmpty()) << rig.api.calls.join(", ").toStdString();
                EXPECT_TRUE(view.takeOver()->title().contains(QStringLiteral("Sommerfest")));
                EXPECT_TRUE(view.takeOver()->message().contains(QStringLiteral("Sommerfest")));
                EXPECT_TRUE(view.takeOver()->message().contains(QStringLiteral("10")));
                view.confirmCreate(); // a second press while asked starts nothing
                EXPECT_TRUE(rig.api.calls.isEmpty());
            }
            switch (c.answer) {
            case Answer::none: break;
            case Answer::back: view.takeOver()->cancel(); break;
            case Answer::createOffline: view.createOffline(); break;
            case Answer::switchTo: view.createAndSwitch(); break;
            }
            EXPECT_FALSE(view.takeOver()->shown());
            EXPECT_EQ(rig.api.calls.filter(QStringLiteral("setEventActive")), c.switches);
            EXPECT_EQ(rig.app.settings->current().activeEventId, c.activeAfter);
            const bool created = c.answer != Answer::back;
            EXPECT_EQ(rig.api.created.size(), created ? 1 : 0);
            EXPECT_EQ(view.showNewEventSheet(), !created);
            const QList<SavedEvent> saved = SavedEvent::loadAll();
            EXPECT_EQ(saved.size(), created ? 2 : 1);
            if (created) {
                // Kept here with its preferences, whichever answer made it.
                EXPECT_EQ(saved.last().id, QStringLiteral("new-id"));
                EXPECT_EQ(saved.last().eventName, QStringLiteral("Geburtstag Lisa"));
                EXPECT_EQ(rig.api.calls.count(QStringLiteral("updatePreferencesOf new-id")), 1);
            }
            // The session connects to the new event only when the DJ switched to it.
            const bool connectsNew = c.activeAfter == QStringLiteral("new-id");
            EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive new-id 1")).size(), connectsNew ? 1 : 0);
            if (!connectsNew) {
                EXPECT_TRUE(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")).isEmpty());
            }
            if (!c.message) {
                EXPECT_TRUE(view.successMessage().isEmpty());
                EXPECT_TRUE(view.errorMessage().isEmpty());
            } else if (c.refuseOffline) {
                EXPECT_EQ(view.errorMessage(),
                          text(c.message).arg(QStringLiteral("new-id"),
                                              QStringLiteral("Server: ")
                                                  + webservice::ApiFailure(APIError::serverError(500)).localizedDescription()));
            } else if (connectsNew) {
                EXPECT_EQ(view.successMessage(), createdAndOnline(QStringLiteral("Geburtstag Lisa")));
            } else {
                EXPECT_EQ(view.successMessage(), text(c.message).arg(QStringLiteral("new-id")));
            }
        }();
    }

    // Saving an edit of another event while one is live asks nothing and
    // switches nothing.
    EventsRig rig;
    rig.app.tokens.bearer = QStringLiteral("token");
    SavedEvent::saveAll({stored(QStringLiteral("evt1")), stored(QStringLiteral("evt2"))});
    EventManagementView &view = rig.make();
    QCoro::waitFor(rig.app.session->connectToEvent());
    ASSERT_TRUE(view.liveEvent().has_value());
    view.beginEdit(stored(QStringLiteral("evt2")));
    view.editForm()->setEventName(QStringLiteral("Renamed"));
    rig.app.api.calls.clear();
    view.saveEdit();
    EXPECT_FALSE(view.takeOver()->shown());
    EXPECT_EQ(view.successMessage(), text("event_updated").arg(QStringLiteral("Renamed")));
    EXPECT_TRUE(rig.api.calls.filter(QStringLiteral("setEventActive")).isEmpty());
    EXPECT_TRUE(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")).isEmpty());
    EXPECT_EQ(rig.app.settings->current().activeEventId, QStringLiteral("evt1"));
}

// Taking another listed event online takes the live one offline: the DJ is
// asked first, as for a new event, and only the answer switches. The live
// event's own row, or no event live, goes online at once.
TEST(EventManagementView, GoingOnlineWithAnotherEventWhileOneIsLiveAsksFirst)
{
    enum class Answer { none, back, goOnline };
    const struct {
        const char *name;
        bool connected;       // the active event's record is loaded
        bool liveNow;         // and says it is online
        const char *row;      // the row whose go online is pressed
        Answer answer;
        bool asked;
        QStringList switches; // setEventActive calls, in order
        QString activeAfter;
    } cases[] = {
        {"nothing loaded", false, false, "evt2", Answer::none, false, {"setEventActive evt1 0", "setEventActive evt2 1"}, "evt2"},
        {"loaded, offline", true, false, "evt2", Answer::none, false, {"setEventActive evt1 0", "setEventActive evt2 1"}, "evt2"},
        {"live: its own row", true, true, "evt1", Answer::none, false, {"setEventActive evt1 1"}, "evt1"},
        {"live: back", true, true, "evt2", Answer::back, true, {}, "evt1"},
        {"live: go online", true, true, "evt2", Answer::goOnline, true, {"setEventActive evt1 0", "setEventActive evt2 1"}, "evt2"},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventsRig rig;
        rig.app.tokens.bearer = QStringLiteral("token");
        rig.app.api.event = [&c](QString id) {
            DJEvent e;
            e.id = id;
            e.eventName = QStringLiteral("Sommerfest");
            e.isActive = c.liveNow;
            e.guestCount = 1;
            return ApiResult<DJEvent>(e);
        };
        SavedEvent::saveAll({stored(QStringLiteral("evt1")), stored(QStringLiteral("evt2"))});
        EventManagementView &view = rig.make();
        if (c.connected)
            QCoro::waitFor(rig.app.session->connectToEvent());
        rig.app.api.calls.clear();

        view.startGoOnline(stored(QString::fromLatin1(c.row)));
        ASSERT_EQ(view.takeOver()->shown(), c.asked);
        if (c.asked) {
            EXPECT_FALSE(view.takeOver()->creates());
            EXPECT_TRUE(rig.app.api.calls.isEmpty()) << rig.app.api.calls.join(", ").toStdString();
            EXPECT_FALSE(view.isConnecting());
            EXPECT_EQ(view.takeOver()->title(), text("event_takeover_title").arg(QStringLiteral("Sommerfest")));
            EXPECT_EQ(view.takeOver()->message(), localizedCount(QStringLiteral("event_takeover_online_message"), 1)
                                                      .arg(QStringLiteral("Sommerfest"), QStringLiteral("Event evt2")));
            // Another press while asked, and the create answers, start nothing.
            view.startGoOnline(stored(QStringLiteral("evt2")));
            view.createAndSwitch();
            view.createOffline();
            EXPECT_TRUE(rig.app.api.calls.isEmpty());
        }
        switch (c.answer) {
        case Answer::none:
            break;
        case Answer::back:
            view.takeOver()->cancel();
            break;
        case Answer::goOnline:
            view.goOnlineAnyway();
            break;
        }
        EXPECT_FALSE(view.takeOver()->shown());
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")), c.switches);
        EXPECT_EQ(rig.app.settings->current().activeEventId, c.activeAfter);
        if (c.answer == Answer::back) {
            EXPECT_TRUE(view.successMessage().isEmpty());
        } else {
            EXPECT_EQ(view.successMessage(),
                      text("event_now_online").arg(QStringLiteral("Event ") + QLatin1String(c.row)));
        }
        EXPECT_TRUE(view.errorMessage().isEmpty()) << view.errorMessage().toStdString();
        EXPECT_FALSE(view.isConnecting());
        // Answered: a later answer does nothing more.
        view.goOnlineAnyway();
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")), c.switches);
    }
}

// "Switch and go online" with both switch calls held: the row, the sidebar's
// record and the lines say only what the service confirmed, also while the
// calls wait; the end says what the service answered, or nothing when the DJ
// left or another switch took over meanwhile.
TEST(EventManagementView, SwitchingSaysOnlyWhatTheServiceConfirmed)
{
    const ApiStatus timedOut = webservice::TransportError {QNetworkReply::TimeoutError, QStringLiteral("timed out")};
    enum class Meanwhile { nothing, leaveScreen, switchAgain };
    const struct {
        const char *name;
        bool previousOffline; // the old event's offline call succeeds
        bool online;          // the new one's online call succeeds
        bool listedOnline;    // the new event's record, read by the connect, says online
        Meanwhile meanwhile;
        bool successShown;
        QStringList errorParts; // what the red line says, in order
        bool retry;
        bool previousShownOnline; // the old event's record while the online call waits
    } cases[] = {
        {"confirmed", true, true, true, Meanwhile::nothing, true, {}, false, false},
        {"no answer in time",
         true,
         false,
         false,
         Meanwhile::nothing,
         false,
         {"online_failed", "event_none_live"},
         true,
         false},
        {"answer lost, the record says online", true, false, true, Meanwhile::nothing, true, {}, false, false},
        {"neither", false, false, false, Meanwhile::nothing, false, {"online_failed", "previous_live"}, true, true},
        {"old one stays live", false, true, true, Meanwhile::nothing, true, {"previous_live"}, false, true},
        {"leave the screen", true, false, false, Meanwhile::leaveScreen, false, {}, false, false},
        {"another switch", true, false, false, Meanwhile::switchAgain, false, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        [&] {
            EventsRig rig;
            rig.app.tokens.bearer = QStringLiteral("token");
            QSet<QString> online {QStringLiteral("evt1")};
            answerRecords(rig, online);
            rig.app.api.switchAnswer = [&](QString id, bool active) {
                const bool confirmed = id == QLatin1String("evt1") ? c.previousOffline : c.online;
                if (c.listedOnline && id == QLatin1String("evt2"))
                    online.insert(id); // taken online, whatever the answer
                if (!confirmed)
                    return id == QLatin1String("evt1") ? ApiStatus(APIError::serverError(503)) : timedOut;
                if (active)
                    online.insert(id);
                else
                    online.remove(id);
                return ApiStatus(Done {});
            };
            SavedEvent::saveAll(
                {stored(QStringLiteral("evt1")), stored(QStringLiteral("evt2")), stored(QStringLiteral("evt3"))});
            EventManagementView &view = rig.make();
            QCoro::waitFor(rig.app.session->connectToEvent());
            ASSERT_TRUE(view.rowFlags(stored(QStringLiteral("evt1"))).isOnline);

            rig.app.api.switchHolds = {1s, 60s};
            view.startGoOnline(stored(QStringLiteral("evt2")));
            ASSERT_TRUE(view.takeOver()->shown());
            view.goOnlineAnyway();
            rig.app.scheduler->advance(1s);
            // The online call waits: nothing says the new event is online.
            EXPECT_EQ(rig.app.settings->current().activeEventId, QStringLiteral("evt2"));
            EXPECT_FALSE(view.rowFlags(stored(QStringLiteral("evt2"))).isOnline);
            ASSERT_TRUE(rig.app.session->event());
            EXPECT_EQ(rig.app.session->event()->isActive, c.previousShownOnline);
            EXPECT_TRUE(view.successMessage().isEmpty());
            EXPECT_TRUE(view.isConnecting());

            switch (c.meanwhile) {
            case Meanwhile::nothing:
                break;
            case Meanwhile::leaveScreen:
                rig.view.reset();
                break;
            case Meanwhile::switchAgain:
                rig.app.session->setEventActive(stored(QStringLiteral("evt3")));
                break;
            }
            rig.app.scheduler->advance(60s);
            const QString expectedActive = c.meanwhile == Meanwhile::switchAgain ? "evt3" : "evt2";
            EXPECT_EQ(rig.app.settings->current().activeEventId, expectedActive);
            ASSERT_TRUE(rig.app.session->event());
            EXPECT_EQ(rig.app.session->event()->id, expectedActive);
            if (!rig.view)
                return;

            EXPECT_FALSE(view.isConnecting());
            EXPECT_EQ(view.successMessage(),
                      c.successShown ? text("event_now_online").arg(QStringLiteral("Event evt2")) : QString());
            EXPECT_EQ(view.errorMessage(), switchErrorLine(c.errorParts, timedOut, APIError::serverError(503)));
            EXPECT_EQ(view.canRetryOnline(), c.retry || !c.previousOffline);
            EXPECT_EQ(view.rowFlags(stored(expectedActive)).isOnline, online.contains(expectedActive));
            // The previous event's row says what the service answered: live
            // while its offline call was refused, never an optimistic off.
            EXPECT_EQ(view.rowFlags(stored(QStringLiteral("evt1"))).isOnline, !c.previousOffline);
            if (!c.retry)
                return;

            // Trying again makes every call that failed again, in the
            // switch's order: the previous event's offline call too.
            rig.app.api.switchAnswer = nullptr;
            rig.app.api.calls.clear();
            view.retryOnline();
            const QStringList again = c.previousOffline
                                          ? QStringList {"setEventActive evt2 1"}
                                          : QStringList {"setEventActive evt1 0", "setEventActive evt2 1"};
            EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")), again);
            EXPECT_FALSE(view.rowFlags(stored(QStringLiteral("evt1"))).isOnline);
            EXPECT_EQ(view.successMessage(), text("event_now_online").arg(QStringLiteral("Event evt2")));
            EXPECT_TRUE(view.errorMessage().isEmpty());
            EXPECT_FALSE(view.canRetryOnline());
            EXPECT_TRUE(view.rowFlags(stored(QStringLiteral("evt2"))).isOnline);
        }();
    }
}

// A switch whose two calls both fail (the previous event's offline call
// refused, the new one's online call unanswered), then Try again with the
// replies held: the rows show what the service has while the calls wait,
// the retry makes both calls again, and whatever the retry leaves live beside
// the active event is named with an offer to take it offline.
TEST(EventManagementView, ARetryAfterADoubleFailureMakesEveryFailedCallAgain)
{
    const ApiStatus refused = APIError::serverError(500);
    const ApiStatus timedOut = webservice::TransportError {QNetworkReply::TimeoutError, QStringLiteral("timed out")};
    const QString evt1 = QStringLiteral("evt1");
    const QString evt2 = QStringLiteral("evt2");
    const struct {
        const char *name;
        bool offlineAgain; // the retry's offline call of evt1 is confirmed
        bool onlineAgain;  // the retry's online call of evt2 is confirmed
        QStringList errorParts;
        bool bothLive;
    } cases[] = {
        {"both confirmed", true, true, {}, false},
        {"the old one refused again", false, true, {"previous_live"}, true},
        {"the new one unanswered again", true, false, {"online_failed", "event_none_live"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventsRig rig;
        rig.app.tokens.bearer = QStringLiteral("token");
        QSet<QString> online {evt1}; // what the service has live
        answerRecords(rig, online);
        bool retrying = false;
        bool offlineConfirmed = c.offlineAgain;
        rig.app.api.switchAnswer = [&](QString id, bool active) {
            const bool confirmed = !retrying ? false : (id == evt1 ? offlineConfirmed : c.onlineAgain);
            if (!confirmed)
                return id == evt1 ? refused : timedOut;
            if (active)
                online.insert(id);
            else
                online.remove(id);
            return ApiStatus(Done {});
        };
        // The service's list of the DJ's events, as it is when it answers,
        // or as it was when a stale list was asked for.
        std::optional<QSet<QString>> staleList;
        rig.api.events = [&] {
            QList<DJOwnedEvent> events;
            for (const QString &id : {evt1, evt2}) {
                events << serverEvent(id, QStringLiteral("Event ") + id);
                events.last().isActive = staleList.value_or(online).contains(id);
            }
            return ApiResult<QList<DJOwnedEvent>>(events);
        };
        SavedEvent::saveAll({stored(evt1), stored(evt2)});
        EventManagementView &view = rig.make();
        view.appeared();
        QCoro::waitFor(rig.app.session->connectToEvent());
        ASSERT_TRUE(view.rowFlags(stored(evt1)).isOnline);

        rig.app.api.switchHolds = {1s, 60s};
        view.startGoOnline(stored(evt2));
        view.goOnlineAnyway();
        rig.app.scheduler->advance(61s);
        ASSERT_FALSE(view.isConnecting());
        ASSERT_EQ(rig.app.settings->current().activeEventId, evt2);
        EXPECT_TRUE(view.rowFlags(stored(evt1)).isOnline) << "refused: still live at the service";
        EXPECT_FALSE(view.rowFlags(stored(evt2)).isOnline);
        EXPECT_TRUE(view.canRetryOnline());
        EXPECT_TRUE(view.alsoLive().isEmpty()) << "the active event is not live";

        // Try again, the replies held: nothing changes before they come.
        retrying = true;
        rig.app.api.calls.clear();
        rig.app.api.switchHolds = {5s, 5s};
        view.retryOnline();
        rig.app.scheduler->advance(1s);
        EXPECT_TRUE(view.isConnecting());
        EXPECT_TRUE(view.rowFlags(stored(evt1)).isOnline);
        EXPECT_FALSE(view.rowFlags(stored(evt2)).isOnline);
        EXPECT_TRUE(view.successMessage().isEmpty());
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")),
                  QStringList {"setEventActive evt1 0"});
        // Busy: the live row's take-offline waits its turn, sending nothing.
        view.takeOfflineAt(evt1);
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")),
                  QStringList {"setEventActive evt1 0"});
        // A list asked for now answers after the offline call: it never
        // undoes that answer.
        staleList = online;
        rig.api.replyDelay = 6s;
        view.loadEvents();
        rig.app.scheduler->advance(4s);
        EXPECT_EQ(view.rowFlags(stored(evt1)).isOnline, !c.offlineAgain);
        rig.app.scheduler->advance(2s);
        EXPECT_EQ(view.rowFlags(stored(evt1)).isOnline, !c.offlineAgain);
        EXPECT_FALSE(view.rowFlags(stored(evt2)).isOnline) << "its online call still waits";
        staleList.reset();
        rig.api.replyDelay = 0s;
        rig.app.scheduler->advance(4s);
        EXPECT_FALSE(view.isConnecting());
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")),
                  (QStringList {"setEventActive evt1 0", "setEventActive evt2 1"}));

        // The screen says what the service has, row by row and in its lines.
        QSet<QString> expected;
        if (!c.offlineAgain)
            expected << evt1;
        if (c.onlineAgain)
            expected << evt2;
        EXPECT_EQ(online, expected);
        EXPECT_EQ(view.rowFlags(stored(evt1)).isOnline, online.contains(evt1));
        EXPECT_EQ(view.rowFlags(stored(evt2)).isOnline, online.contains(evt2));
        EXPECT_EQ(view.successMessage(),
                  c.onlineAgain ? text("event_now_online").arg(QStringLiteral("Event evt2")) : QString());
        EXPECT_EQ(view.errorMessage(), switchErrorLine(c.errorParts, timedOut, refused));
        EXPECT_EQ(view.canRetryOnline(), !c.offlineAgain || !c.onlineAgain);
        const QVariantList alsoLive = view.alsoLive();
        ASSERT_EQ(alsoLive.size(), c.bothLive ? 1 : 0);
        if (!c.bothLive) {
            // An event shown offline is not taken offline again.
            rig.app.api.calls.clear();
            view.takeOfflineAt(evt1);
            EXPECT_TRUE(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")).isEmpty());
            continue;
        }

        // Both live: the screen names both and takes the other one offline.
        const QVariantMap line = alsoLive.first().toMap();
        EXPECT_EQ(line.value(QStringLiteral("id")).toString(), evt1);
        EXPECT_EQ(line.value(QStringLiteral("text")).toString(),
                  text("event_both_live").arg(QStringLiteral("Event evt1"), QStringLiteral("Event evt2")));
        EXPECT_EQ(line.value(QStringLiteral("action")).toString(),
                  text("event_take_offline").arg(QStringLiteral("Event evt1")));
        // Refused: the error line names the event that may still be live,
        // and the warning with its offer stays.
        retrying = true;
        offlineConfirmed = false;
        rig.app.api.switchHolds = {};
        view.takeOfflineAt(evt1);
        EXPECT_FALSE(view.isConnecting());
        EXPECT_EQ(view.errorMessage(), switchErrorLine({"previous_live"}, timedOut, refused));
        EXPECT_TRUE(view.successMessage().isEmpty());
        EXPECT_TRUE(view.rowFlags(stored(evt1)).isOnline);
        EXPECT_EQ(view.alsoLive().size(), 1);
        offlineConfirmed = true;
        rig.app.api.calls.clear();
        rig.app.api.switchHolds = {1s};
        view.takeOfflineAt(evt1);
        EXPECT_TRUE(view.isConnecting());
        EXPECT_TRUE(view.rowFlags(stored(evt1)).isOnline) << "not before the service answers";
        rig.app.scheduler->advance(1s);
        EXPECT_FALSE(view.isConnecting());
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")),
                  QStringList {"setEventActive evt1 0"});
        EXPECT_EQ(view.successMessage(), text("event_now_offline").arg(QStringLiteral("Event evt1")));
        EXPECT_FALSE(view.rowFlags(stored(evt1)).isOnline);
        EXPECT_TRUE(view.rowFlags(stored(evt2)).isOnline);
        EXPECT_TRUE(view.alsoLive().isEmpty());
        EXPECT_EQ(rig.app.settings->current().activeEventId, evt2) << "the active event stays";
    }
}

namespace {

// A switch from "Event evt1", live, to "Event evt2" whose two calls both
// failed (evt1's offline call refused, evt2's online call unanswered), on a
// service that answers the switch calls by `refusing` ("evt1 0": evt1's
// offline call) and keeps `online` (what it has live) and its list of
// evt1, evt2 and evt3 to match. With `connectFails` the switch's connect
// was refused too, so the session is not authorised for evt2.
struct FailedSwitch {
    const ApiStatus refused = APIError::serverError(500);
    const ApiStatus timedOut = webservice::TransportError {QNetworkReply::TimeoutError, QStringLiteral("timed out")};
    EventsRig rig;
    QSet<QString> online {QStringLiteral("evt1")};
    QSet<QString> refusing {QStringLiteral("evt1 0"), QStringLiteral("evt2 1")};
    bool recordRefused = false;

    EventManagementView &make(bool connectFails)
    {
        rig.app.tokens.bearer = QStringLiteral("token");
        answerRecords(rig, online);
        rig.app.api.event = [this, records = rig.app.api.event](QString id) {
            if (recordRefused && id == QLatin1String("evt2"))
                return ApiResult<DJEvent>(APIError::unauthorized());
            return records(id);
        };
        rig.app.api.switchAnswer = [this](QString id, bool active) {
            if (refusing.contains(QStringLiteral("%1 %2").arg(id).arg(active)))
                return active ? timedOut : refused;
            if (active)
                online.insert(id);
            else
                online.remove(id);
            return ApiStatus(Done {});
        };
        rig.api.events = [this] {
            QList<DJOwnedEvent> events;
            for (const char *id : {"evt1", "evt2", "evt3"}) {
                events << serverEvent(QLatin1String(id), QStringLiteral("Event ") + QLatin1String(id));
                events.last().isActive = online.contains(QLatin1String(id));
            }
            return ApiResult<QList<DJOwnedEvent>>(events);
        };
        SavedEvent::saveAll(
            {stored(QStringLiteral("evt1")), stored(QStringLiteral("evt2")), stored(QStringLiteral("evt3"))});
        EventManagementView &view = rig.make();
        view.appeared();
        QCoro::waitFor(rig.app.session->connectToEvent());
        EXPECT_TRUE(view.rowFlags(stored(QStringLiteral("evt1"))).isOnline);

        recordRefused = connectFails;
        rig.app.api.switchHolds = {1s, 1s};
        view.startGoOnline(stored(QStringLiteral("evt2")));
        view.goOnlineAnyway();
        rig.app.scheduler->advance(2s);
        recordRefused = false;
        EXPECT_FALSE(view.isConnecting());
        EXPECT_EQ(rig.app.settings->current().activeEventId, QStringLiteral("evt2"));
        EXPECT_EQ(rig.app.session->isAuthenticated(), !connectFails);
        EXPECT_TRUE(view.canRetryOnline());
        return view;
    }

    // Whether each of evt1, evt2 and evt3 shows online, as "evt1 evt3".
    QString shownOnline() const
    {
        QStringList ids;
        for (const char *id : {"evt1", "evt2", "evt3"}) {
            if (rig.view->rowFlags(stored(QLatin1String(id))).isOnline)
                ids << QLatin1String(id);
        }
        return ids.join(QLatin1Char(' '));
    }

    QString liveAtService() const
    {
        QStringList ids = online.values();
        ids.sort();
        return ids.join(QLatin1Char(' '));
    }

    QString stillLiveText(const QString &id) const
    {
        return text("event_previous_still_live")
            .arg(QStringLiteral("Event ") + id, webservice::ApiFailure(refused.failure()).localizedDescription());
    }
};

} // namespace

// The DJ leaves the screen while Try again waits for its first call (the
// previous event's offline call, held): the retry goes on without the
// screen and makes the new event's online call too, so exactly one event is
// live. A showing of the screen made meanwhile is busy until it ends.
TEST(EventManagementView, ARetryGoesOnWhenTheDJLeavesTheScreen)
{
    const ApiStatus refused = APIError::serverError(500);
    const ApiStatus timedOut = webservice::TransportError {QNetworkReply::TimeoutError, QStringLiteral("timed out")};
    const QString evt1 = QStringLiteral("evt1");
    const QString evt2 = QStringLiteral("evt2");
    for (const bool shownAgain : {false, true}) {
        SCOPED_TRACE(shownAgain ? "shown again meanwhile" : "left");
        EventsRig rig;
        rig.app.tokens.bearer = QStringLiteral("token");
        QSet<QString> online {evt1};
        answerRecords(rig, online);
        bool retrying = false;
        rig.app.api.switchAnswer = [&](QString id, bool active) {
            if (!retrying)
                return id == evt1 ? refused : timedOut;
            if (active)
                online.insert(id);
            else
                online.remove(id);
            return ApiStatus(Done {});
        };
        rig.api.events = [&] {
            QList<DJOwnedEvent> events;
            for (const QString &id : {evt1, evt2}) {
                events << serverEvent(id, QStringLiteral("Event ") + id);
                events.last().isActive = online.contains(id);
            }
            return ApiResult<QList<DJOwnedEvent>>(events);
        };
        SavedEvent::saveAll({stored(evt1), stored(evt2)});
        EventManagementView &view = rig.make();
        view.appeared();
        QCoro::waitFor(rig.app.session->connectToEvent());
        view.startGoOnline(stored(evt2));
        view.goOnlineAnyway();
        rig.app.scheduler->advance(1s);
        ASSERT_TRUE(view.canRetryOnline());

        retrying = true;
        rig.app.api.calls.clear();
        rig.app.api.switchHolds = {5s, 5s};
        view.retryOnline();
        rig.app.scheduler->advance(1s);
        ASSERT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")),
                  QStringList {"setEventActive evt1 0"});
        rig.view.reset(); // the DJ goes to another screen
        if (shownAgain) {
            rig.view = std::make_unique<EventManagementView>();
            rig.app.handTo(*rig.view);
            rig.view->setActions(rig.actions.get());
            rig.view->setApi(&rig.api);
            rig.view->appeared();
            EXPECT_TRUE(rig.view->isConnecting()) << "the retry runs";
            EXPECT_FALSE(rig.view->canRetryOnline());
        }
        rig.app.scheduler->advance(20s);
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")),
                  (QStringList {"setEventActive evt1 0", "setEventActive evt2 1"}));
        EXPECT_EQ(online, QSet<QString> {evt2}) << "exactly one event is live";
        EXPECT_FALSE(rig.app.roster->leftUndone().has_value());
        EXPECT_TRUE(rig.app.roster->otherLiveIds().isEmpty());
        if (shownAgain) {
            EXPECT_FALSE(rig.view->isConnecting());
            EXPECT_TRUE(rig.view->rowFlags(stored(evt2)).isOnline);
            EXPECT_FALSE(rig.view->rowFlags(stored(evt1)).isOnline);
        }
    }
}

// The active event's own online or offline call went out and its answer was
// lost: the screen says the outcome is unsure, never the opposite of what
// the service has, until the service's list, read right after the call,
// tells; then it says what the list says.
TEST(EventManagementView, ALostAnswerOfTheActiveEventsOwnCallIsUnsureUntilTheListTells)
{
    const ApiStatus lost = webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")};
    const QString evt1 = QStringLiteral("evt1");
    const struct {
        const char *name;
        bool online; // the call takes evt1 online (else offline)
        bool acted;  // the service did it
    } cases[] = {
        {"online, acted", true, true},
        {"online, not acted", true, false},
        {"offline, acted", false, true},
        {"offline, not acted", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventsRig rig;
        rig.app.tokens.bearer = QStringLiteral("token");
        QSet<QString> online;
        if (!c.online)
            online << evt1;
        answerRecords(rig, online);
        rig.app.api.switchAnswer = [&](QString id, bool active) {
            if (c.acted) {
                if (active)
                    online.insert(id);
                else
                    online.remove(id);
            }
            return lost;
        };
        rig.api.events = [&] {
            QList<DJOwnedEvent> events {serverEvent(evt1, QStringLiteral("Event evt1"))};
            events.last().isActive = online.contains(evt1);
            return ApiResult<QList<DJOwnedEvent>>(events);
        };
        SavedEvent::saveAll({stored(evt1)});
        EventManagementView &view = rig.make();
        view.appeared();
        QCoro::waitFor(rig.app.session->connectToEvent());

        rig.api.replyDelay = 2s; // the list read after the call waits
        if (c.online)
            view.startGoOnline(stored(evt1));
        else
            view.startGoOffline(stored(evt1));
        EXPECT_FALSE(view.isConnecting());
        EXPECT_EQ(view.errorMessage(), webservice::ApiFailure::unsureDescription());
        EXPECT_TRUE(view.successMessage().isEmpty());
        EXPECT_FALSE(view.canRetryOnline()) << "nothing is known to be undone";
        EXPECT_EQ(rig.app.roster->notice(), webservice::ApiFailure::unsureDescription());

        rig.app.scheduler->advance(2s);
        const bool live = c.acted == c.online;
        EXPECT_EQ(view.rowFlags(stored(evt1)).isOnline, live);
        EXPECT_EQ(rig.app.session->event()->isActive, live);
        EXPECT_TRUE(rig.app.roster->notice().isEmpty());
        const QString failure = webservice::ApiFailure(lost.failure()).localizedDescription();
        if (c.acted) {
            EXPECT_TRUE(view.errorMessage().isEmpty());
            EXPECT_EQ(view.successMessage(),
                      text(c.online ? "event_now_online" : "event_now_offline").arg(QStringLiteral("Event evt1")));
        } else if (c.online) {
            EXPECT_EQ(view.errorMessage(), text("event_online_failed").arg(QStringLiteral("Event evt1"), failure)
                                               + QLatin1Char(' ') + text("event_none_live"));
        } else {
            EXPECT_EQ(view.errorMessage(), failure);
        }
        EXPECT_EQ(view.canRetryOnline(), c.online && !c.acted);
    }
}

// Try again when the event to take online is not the connected one: the
// switch's connect was refused, or another event was made active since
// (elsewhere, not on this screen). The retry switches to it again,
// reconnecting the session, after the previous event's offline call when
// that failed; with the replies held the rows say only what the service
// confirmed so far, and at the end the lines name every event that may
// still be live beside it.
TEST(EventManagementView, ARetryThatReconnectsMakesEveryFailedCallAgain)
{
    enum class Since { connectRefused, anotherMadeActive };
    const struct {
        const char *name;
        Since since;
        QSet<QString> refusedAgain; // the retry's calls the service refuses
        QStringList retryCalls;
        const char *liveAfter;
        const char *stillLive; // named in the red line, or none
    } cases[] = {
        {"connect refused: all confirmed", Since::connectRefused, {}, {"evt1 0", "evt2 1"}, "evt2", nullptr},
        {"connect refused: the old one refused again",
         Since::connectRefused,
         {"evt1 0"},
         {"evt1 0", "evt2 1"},
         "evt1 evt2",
         "evt1"},
        {"another active since: all confirmed",
         Since::anotherMadeActive,
         {},
         {"evt1 0", "evt3 0", "evt2 1"},
         "evt2",
         nullptr},
        {"another active since: it stays live",
         Since::anotherMadeActive,
         {"evt3 0"},
         {"evt1 0", "evt3 0", "evt2 1"},
         "evt2 evt3",
         "evt3"},
        // The red line names the retry's own; the lines below it name both.
        {"another active since: both stay live",
         Since::anotherMadeActive,
         {"evt1 0", "evt3 0"},
         {"evt1 0", "evt3 0", "evt2 1"},
         "evt1 evt2 evt3",
         "evt1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FailedSwitch rig;
        EventManagementView &view = rig.make(c.since == Since::connectRefused);
        LiveObjectsRig &app = rig.rig.app;
        if (c.since == Since::anotherMadeActive) {
            rig.refusing.clear();
            QCoro::waitFor(app.session->setEventActive(stored(QStringLiteral("evt3"))));
            ASSERT_EQ(app.settings->current().activeEventId, QStringLiteral("evt3"));
            ASSERT_EQ(rig.liveAtService(), QStringLiteral("evt1 evt3"));
            EXPECT_TRUE(view.canRetryOnline()) << "what this screen's switch left undone is still undone";
        }

        // Try again, every reply held 5 s.
        rig.refusing = c.refusedAgain;
        app.api.calls.clear();
        app.api.switchHolds = {5s, 5s, 5s};
        view.retryOnline();
        app.scheduler->advance(1s);
        EXPECT_TRUE(view.isConnecting());
        EXPECT_TRUE(view.successMessage().isEmpty());
        EXPECT_TRUE(view.errorMessage().isEmpty());
        EXPECT_EQ(rig.shownOnline(), rig.liveAtService());
        EXPECT_EQ(app.api.callsStartingWith(QStringLiteral("setEventActive")), QStringList {"setEventActive evt1 0"});
        // evt1's offline call answered, the others out.
        app.scheduler->advance(5s);
        EXPECT_TRUE(view.isConnecting());
        EXPECT_EQ(rig.shownOnline().contains(QLatin1String("evt1")), c.refusedAgain.contains(QStringLiteral("evt1 0")));
        EXPECT_FALSE(view.rowFlags(stored(QStringLiteral("evt2"))).isOnline) << "its online call still waits";
        app.scheduler->advance(20s);
        ASSERT_FALSE(view.isConnecting());

        QStringList calls;
        for (const QString &call : c.retryCalls)
            calls << QStringLiteral("setEventActive ") + call;
        EXPECT_EQ(app.api.callsStartingWith(QStringLiteral("setEventActive")), calls);
        EXPECT_EQ(rig.liveAtService(), QLatin1String(c.liveAfter));
        EXPECT_EQ(rig.shownOnline(), rig.liveAtService());
        // Connected to the event it took online.
        EXPECT_EQ(app.settings->current().activeEventId, QStringLiteral("evt2"));
        EXPECT_TRUE(app.session->isAuthenticated());
        ASSERT_TRUE(app.session->event());
        EXPECT_EQ(app.session->event()->id, QStringLiteral("evt2"));
        EXPECT_EQ(view.successMessage(), text("event_now_online").arg(QStringLiteral("Event evt2")));
        EXPECT_EQ(view.errorMessage(), c.stillLive ? rig.stillLiveText(QLatin1String(c.stillLive)) : QString());
        EXPECT_EQ(view.canRetryOnline(), c.stillLive != nullptr);
        // Every other event live beside the active one has its line and button.
        QStringList alsoLive;
        for (const QVariant &line : view.alsoLive())
            alsoLive << line.toMap().value(QStringLiteral("id")).toString();
        alsoLive.sort();
        QStringList others = QString::fromLatin1(c.liveAfter).split(QLatin1Char(' '));
        others.removeAll(QStringLiteral("evt2"));
        EXPECT_EQ(alsoLive, others);
        if (!c.stillLive)
            continue;

        // Trying again takes that one offline, and only that.
        rig.refusing.clear();
        app.api.calls.clear();
        app.api.switchHolds.clear();
        view.retryOnline();
        app.scheduler->advance(1s);
        EXPECT_EQ(app.api.callsStartingWith(QStringLiteral("setEventActive")),
                  QStringList {QStringLiteral("setEventActive %1 0").arg(QLatin1String(c.stillLive))});
        QStringList left = QString::fromLatin1(c.liveAfter).split(QLatin1Char(' '));
        left.removeAll(QLatin1String(c.stillLive));
        EXPECT_EQ(rig.liveAtService(), left.join(QLatin1Char(' ')));
        EXPECT_EQ(rig.shownOnline(), rig.liveAtService());
        EXPECT_TRUE(view.errorMessage().isEmpty());
        EXPECT_FALSE(view.canRetryOnline());
    }
}

// Try again overtaken by a switch begun elsewhere while its calls are out:
// that switch has the last word. The retry makes no call after it, tells
// nothing of its own and ends its busy state; the rows show what the later
// switch left, whichever way the retry went (reconnecting, or the online
// call of the connected event) and whichever of its calls was out.
TEST(EventManagementView, ARetryOvertakenByAnotherSwitchTellsNothing)
{
    enum class During { offlineCall, onlineCall };
    const struct {
        const char *name;
        bool connected;
        During during;
        QStringList calls; // every switch call, the retry's and the later switch's
    } cases[] = {
        {"reconnecting, during its offline call", false, During::offlineCall, {"evt1 0", "evt2 0", "evt3 1"}},
        {"reconnecting, during its online call", false, During::onlineCall, {"evt1 0", "evt2 1", "evt2 0", "evt3 1"}},
        {"connected, during its offline call", true, During::offlineCall, {"evt1 0", "evt2 0", "evt3 1"}},
        {"connected, during its online call", true, During::onlineCall, {"evt1 0", "evt2 1", "evt2 0", "evt3 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FailedSwitch rig;
        EventManagementView &view = rig.make(!c.connected);
        LiveObjectsRig &app = rig.rig.app;
        rig.refusing.clear();
        app.api.calls.clear();
        // The retry's offline call answers at 5 s, its online call 5 s
        // later; the later switch, begun at 1 s or 6 s, has its offline
        // call answered after the retry's call out then.
        if (c.during == During::offlineCall)
            app.api.switchHolds = {5s, 6s, 1s};
        else
            app.api.switchHolds = {5s, 5s, 6s, 1s};
        view.retryOnline();
        app.scheduler->advance(c.during == During::offlineCall ? 1s : 6s);
        ASSERT_TRUE(view.isConnecting());
        app.session->setEventActive(stored(QStringLiteral("evt3")));
        // The retry's call answered, the later switch's still out.
        app.scheduler->advance(5s);
        EXPECT_FALSE(view.isConnecting());
        EXPECT_TRUE(view.successMessage().isEmpty()) << view.successMessage().toStdString();
        EXPECT_EQ(app.settings->current().activeEventId, QStringLiteral("evt2"));
        app.scheduler->advance(20s);

        QStringList calls;
        for (const QString &call : c.calls)
            calls << QStringLiteral("setEventActive ") + call;
        EXPECT_EQ(app.api.callsStartingWith(QStringLiteral("setEventActive")), calls);
        EXPECT_EQ(app.settings->current().activeEventId, QStringLiteral("evt3"));
        ASSERT_TRUE(app.session->event());
        EXPECT_EQ(app.session->event()->id, QStringLiteral("evt3"));
        EXPECT_EQ(rig.liveAtService(), QStringLiteral("evt3"));
        EXPECT_EQ(rig.shownOnline(), QStringLiteral("evt3"));
        EXPECT_FALSE(view.isConnecting());
        EXPECT_TRUE(view.successMessage().isEmpty()) << view.successMessage().toStdString();
        EXPECT_TRUE(view.errorMessage().isEmpty()) << view.errorMessage().toStdString();
        EXPECT_FALSE(view.canRetryOnline());
    }
}

// Create and switch, and taking the active event online, tell what the
// service confirmed of the online call as a switch does, with Try again when
// it failed; the call waits on the clock, and nothing says online meanwhile.
TEST(EventManagementView, CreateAndGoOnlineSayWhatTheServiceConfirmed)
{
    const ApiStatus refused = APIError::serverError(503);
    const ApiStatus timedOut = webservice::TransportError {QNetworkReply::TimeoutError, QStringLiteral("timed out")};
    enum class Path { createAndSwitch, goOnline };
    enum class Answer { confirmed, refused, noAnswerInTime };
    const struct {
        const char *name;
        Path path;
        Answer online;
        bool previousRefused; // the create's offline call for the event active before
    } cases[] = {
        {"create: online", Path::createAndSwitch, Answer::confirmed, false},
        {"create: refused", Path::createAndSwitch, Answer::refused, false},
        {"create: no answer in time", Path::createAndSwitch, Answer::noAnswerInTime, false},
        {"create: online, the previous one stays live", Path::createAndSwitch, Answer::confirmed, true},
        {"create: neither", Path::createAndSwitch, Answer::noAnswerInTime, true},
        {"go online: online", Path::goOnline, Answer::confirmed, false},
        {"go online: refused", Path::goOnline, Answer::refused, false},
        {"go online: no answer in time", Path::goOnline, Answer::noAnswerInTime, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventsRig rig;
        rig.app.tokens.bearer = QStringLiteral("token");
        rig.api.profiles = [] { return QList<DJProfileEntry> {profile(7, QStringLiteral("DJ Profile"))}; };
        QSet<QString> online; // the events the service has online; evt1 is active, offline
        answerRecords(rig, online);
        // Its list of the DJ's events says the same: a call whose answer was
        // lost is unsure until this list tells.
        rig.api.events = [&online] {
            QList<DJOwnedEvent> events;
            for (const QString &id : {QStringLiteral("evt1"), QStringLiteral("new-id")}) {
                // The created event under the name it was created with.
                events << serverEvent(id, id == QLatin1String("new-id") ? QStringLiteral("Geburtstag Lisa")
                                                                        : QStringLiteral("Event ") + id);
                events.last().isActive = online.contains(id);
            }
            return ApiResult<QList<DJOwnedEvent>>(events);
        };
        const ApiStatus failure = c.online == Answer::refused ? refused : timedOut;
        rig.app.api.switchAnswer = [&](QString id, bool active) {
            if (active && c.online != Answer::confirmed)
                return failure;
            if (active)
                online.insert(id);
            else
                online.remove(id);
            return ApiStatus(Done {});
        };
        SavedEvent::saveAll({stored(QStringLiteral("evt1"))});
        EventManagementView &view = rig.make();
        QCoro::waitFor(rig.app.session->connectToEvent());
        const bool creates = c.path == Path::createAndSwitch;
        const QString eventId = creates ? QStringLiteral("new-id") : QStringLiteral("evt1");
        const QString eventName = creates ? QStringLiteral("Geburtstag Lisa") : QStringLiteral("Event evt1");
        if (creates) {
            QCoro::waitFor(view.prepareNewEvent());
            view.newForm()->setEventName(eventName);
        }
        if (c.previousRefused)
            rig.api.status = [&refused] { return refused; };

        rig.app.api.switchHolds = {60s};
        if (creates)
            view.confirmCreate();
        else
            view.startGoOnline(stored(QStringLiteral("evt1")));
        ASSERT_FALSE(view.takeOver()->shown());
        // The online call waits: nothing says the event is online.
        rig.app.scheduler->advance(1s);
        EXPECT_EQ(rig.app.settings->current().activeEventId, eventId);
        EXPECT_TRUE(view.isConnecting());
        EXPECT_TRUE(view.successMessage().isEmpty());
        EXPECT_FALSE(view.rowFlags(stored(eventId)).isOnline);

        rig.app.scheduler->advance(60s);
        EXPECT_FALSE(view.isConnecting());
        const bool confirmed = c.online == Answer::confirmed;
        const QString created = creates ? text("event_created").arg(QStringLiteral("new-id")) : QString();
        const QString nowOnline = text("event_now_online").arg(eventName);
        const QString previousLive = c.previousRefused
                                         ? text("event_previous_still_live")
                                               .arg(QStringLiteral("Event evt1"),
                                                    webservice::ApiFailure(refused.failure()).localizedDescription())
                                         : QString();
        if (confirmed) {
            EXPECT_EQ(view.successMessage(), creates ? created + QLatin1Char('\n') + nowOnline : nowOnline);
            EXPECT_EQ(view.errorMessage(), previousLive);
        } else {
            EXPECT_EQ(view.successMessage(), created);
            EXPECT_EQ(view.errorMessage(),
                      text("event_online_failed")
                              .arg(eventName, webservice::ApiFailure(failure.failure()).localizedDescription())
                          + QLatin1Char(' ') + (c.previousRefused ? previousLive : text("event_none_live")));
        }
        EXPECT_EQ(view.canRetryOnline(), !confirmed || c.previousRefused);
        EXPECT_EQ(view.rowFlags(stored(eventId)).isOnline, confirmed);
        if (confirmed)
            continue;

        // Trying again takes the active, connected event online, after the
        // previous event's offline call when that failed; the service answers now.
        rig.app.api.switchAnswer = nullptr;
        rig.app.api.calls.clear();
        view.retryOnline();
        rig.app.scheduler->advance(1s);
        QStringList again {QStringLiteral("setEventActive %1 1").arg(eventId)};
        if (c.previousRefused)
            again.prepend(QStringLiteral("setEventActive evt1 0"));
        EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")), again);
        EXPECT_EQ(view.successMessage(), nowOnline);
        EXPECT_TRUE(view.errorMessage().isEmpty()) << view.errorMessage().toStdString();
        EXPECT_FALSE(view.canRetryOnline());
        EXPECT_TRUE(view.rowFlags(stored(eventId)).isOnline);
    }
}

// A created event opens beside the list when none is open there, so the
// pane does not say that no event is chosen right after creating one; an
// event open with changes of its own stays open, its changes kept.
TEST(EventManagementView, ACreatedEventOpensBesideTheListWhenNoneIsOpen)
{
    EventsRig rig;
    rig.app.tokens.bearer = QStringLiteral("token");
    rig.api.profiles = [] { return QList<DJProfileEntry> {profile(7, QStringLiteral("DJ Profile"))}; };
    SavedEvent::saveAll({stored(QStringLiteral("evt1"))});
    EventManagementView &view = rig.make();
    view.appeared();
    for (const bool switchTo : {true, false}) {
        SCOPED_TRACE(switchTo ? "created and switched to" : "created offline");
        const QString id = switchTo ? QStringLiteral("new-id") : QStringLiteral("new-offline");
        rig.api.create = [id] {
            return ApiResult<CreateEventResponse>(CreateEventResponse {id, QString(), QString()});
        };
        view.setSelectedEvent(std::nullopt);
        QCoro::waitFor(view.prepareNewEvent());
        view.newForm()->setEventName(QStringLiteral("Geburtstag Lisa"));
        std::optional<EventCreateInput> input = view.newForm()->createInput();
        ASSERT_TRUE(input);
        input->switchTo = switchTo;
        QCoro::waitFor(view.createNewEvent(*input));
        ASSERT_TRUE(view.selectedEvent());
        EXPECT_EQ(view.selectedEvent()->id, id);
        ASSERT_TRUE(view.editForm()->target());
        EXPECT_EQ(view.editForm()->target()->id, id);
        EXPECT_FALSE(view.showNewEventSheet());
        EXPECT_FALSE(view.successMessage().isEmpty()) << "the create's outcome still shows";
    }

    // Another event open, its form changed: it stays as it is.
    view.beginEdit(stored(QStringLiteral("evt1")));
    view.editForm()->setEventName(QStringLiteral("Sommerfest am See"));
    rig.api.create = [] {
        return ApiResult<CreateEventResponse>(CreateEventResponse {QStringLiteral("third"), QString(), QString()});
    };
    QCoro::waitFor(view.prepareNewEvent());
    view.newForm()->setEventName(QStringLiteral("Dritte"));
    std::optional<EventCreateInput> input = view.newForm()->createInput();
    ASSERT_TRUE(input);
    QCoro::waitFor(view.createNewEvent(*input));
    ASSERT_TRUE(view.selectedEvent());
    EXPECT_EQ(view.selectedEvent()->id, QStringLiteral("evt1"));
    EXPECT_EQ(view.editForm()->eventName(), QStringLiteral("Sommerfest am See"));
    EXPECT_TRUE(view.hasUnsavedEdits());
}

// Create and save run in the store's actions with every reply held; while
// they wait the DJ leaves the screen, switches the event, presses the button
// again or closes and reopens the sheet. Each runs to its end for the event
// it began for, and the screen shows its outcome only where it still fits.
TEST(EventManagementView, CreateRunsToItsEndWhateverTheDJDoesMeanwhile)
{
    enum class Meanwhile { nothing, leaveScreen, switchEvent, pressAgain, cancelSheet, cancelAndReopen };
    const struct {
        const char *name;
        Meanwhile meanwhile;
        QString activeAfter; // the settings' and the console's event afterwards
        bool sheetOpenAfter;
    } cases[] = {
        {"nothing", Meanwhile::nothing, "new-id", false},
        {"leave the screen", Meanwhile::leaveScreen, "new-id", false},
        {"switch the event", Meanwhile::switchEvent, "evt2", false},
        {"start the same action again", Meanwhile::pressAgain, "new-id", false},
        {"cancel the sheet", Meanwhile::cancelSheet, "new-id", false},
        {"close and reopen the sheet", Meanwhile::cancelAndReopen, "new-id", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One row per call, so that a failed assertion ends only its row.
        [&] {
            EventsRig rig;
            rig.app.tokens.bearer = QStringLiteral("token");
            rig.api.profiles = [] { return QList<DJProfileEntry> {profile(7, QStringLiteral("DJ Profile"))}; };
            // The service answers the connect with what it was sent.
            rig.app.api.preferences = [&rig](QString id) {
                for (auto it = rig.api.sentPreferences.crbegin(); it != rig.api.sentPreferences.crend(); ++it) {
                    if (it->first == id)
                        return ApiResult<EventPreferences>(it->second);
                }
                return ApiResult<EventPreferences>(EventPreferences::defaults());
            };
            SavedEvent::saveAll({stored(QStringLiteral("evt1")), stored(QStringLiteral("evt2"))});
            EventManagementView &view = rig.make();
            QCoro::waitFor(view.prepareNewEvent());
            view.newForm()->setEventName(QStringLiteral("Summer"));
            view.newForm()->setBannerData(QByteArray("png"));
            rig.api.replyDelay = 10ms;

            view.confirmCreate();
            EXPECT_TRUE(view.isConnecting());
            switch (c.meanwhile) {
            case Meanwhile::nothing:
                break;
            case Meanwhile::leaveScreen:
                rig.view.reset();
                break;
            case Meanwhile::switchEvent:
                rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
                break;
            case Meanwhile::pressAgain:
                view.newForm()->setEventName(QStringLiteral("Other"));
                view.confirmCreate();
                break;
            case Meanwhile::cancelSheet:
                view.setShowNewEventSheet(false);
                break;
            case Meanwhile::cancelAndReopen:
                view.setShowNewEventSheet(false);
                view.setShowNewEventSheet(true);
                break;
            }
            rig.app.scheduler->advance(1s);

            // One event made, its picture and preferences sent to it and stored here.
            ASSERT_EQ(rig.api.calls.count(QStringLiteral("createEventForProfile")), 1);
            EXPECT_EQ(rig.api.created.first().eventName, QStringLiteral("Summer"));
            EXPECT_EQ(rig.api.calls.count(QStringLiteral("uploadImage banner new-id")), 1);
            ASSERT_EQ(rig.api.sentPreferences.size(), 1);
            EXPECT_EQ(rig.api.sentPreferences.first().first, QStringLiteral("new-id"));
            EXPECT_EQ(rig.api.sentPreferences.first().second.bannerUrl, std::optional<QString>(QStringLiteral("http://img/banner")));
            const QList<SavedEvent> saved = SavedEvent::loadAll();
            ASSERT_FALSE(saved.isEmpty());
            ASSERT_EQ(saved.last().id, QStringLiteral("new-id"));
            EXPECT_EQ(saved.last().preferences->bannerUrl, std::optional<QString>(QStringLiteral("http://img/banner")));

            // Settings and console on the same event; the event left behind went offline.
            EXPECT_EQ(rig.app.settings->current().activeEventId, c.activeAfter);
            const bool switched = c.activeAfter == QLatin1String("new-id");
            EXPECT_EQ(rig.api.calls.count(QStringLiteral("setEventActive evt1 0")), switched ? 1 : 0);
            EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("setEventActive new-id 1")).size(), switched ? 1 : 0);
            if (switched) {
                ASSERT_TRUE(rig.app.session->event());
                EXPECT_EQ(rig.app.session->event()->id, QStringLiteral("new-id"));
            }
            if (rig.view) {
                EXPECT_FALSE(view.isConnecting());
                EXPECT_EQ(view.showNewEventSheet(), c.sheetOpenAfter);
                EXPECT_EQ(view.successMessage(), switched ? createdAndOnline(QStringLiteral("Summer"))
                                                          : text("event_created").arg(QStringLiteral("new-id")));
            }
        }();
    }
}

TEST(EventManagementView, SaveRunsToItsEndWhateverTheDJDoesMeanwhile)
{
    enum class Meanwhile { nothing, leaveScreen, switchEvent, pressAgain, closeAndReopen };
    const struct {
        const char *name;
        Meanwhile meanwhile;
        bool liveReapplied; // the saved event was still the active one
    } cases[] = {
        {"nothing", Meanwhile::nothing, true},
        {"leave the screen", Meanwhile::leaveScreen, true},
        {"switch the event", Meanwhile::switchEvent, false},
        {"start the same action again", Meanwhile::pressAgain, true},
        {"close and reopen the form", Meanwhile::closeAndReopen, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One row per call, so that a failed assertion ends only its row.
        [&] {
            EventsRig rig;
            EventPreferences p;
            p.activeDjSoftware = QStringLiteral("rekordbox");
            p.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("pl")}};
            const SavedEvent active = stored(QStringLiteral("evt1"), p);
            SavedEvent::saveAll({active, stored(QStringLiteral("evt2"))});
            EventManagementView &view = rig.make();
            view.beginEdit(active);
            rig.app.scheduler->advance(1s); // the editor's own loads
            view.editForm()->setEventName(QStringLiteral("Renamed"));
            view.editForm()->setBannerData(QByteArray("png"));
            rig.api.replyDelay = 10ms;
            rig.api.calls.clear();
            rig.app.dj.calls.clear();

            view.saveEdit();
            EXPECT_TRUE(view.isConnecting());
            switch (c.meanwhile) {
            case Meanwhile::nothing:
                break;
            case Meanwhile::leaveScreen:
                rig.view.reset();
                break;
            case Meanwhile::switchEvent:
                rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
                break;
            case Meanwhile::pressAgain:
                view.editForm()->setEventName(QStringLiteral("Typed later"));
                view.saveEdit();
                break;
            case Meanwhile::closeAndReopen:
                view.closeEdit();
                view.beginEdit(stored(QStringLiteral("evt2")));
                break;
            }
            rig.app.scheduler->advance(1s);

            // The picture and the preferences reach the event edited, with the
            // values of the moment Save was pressed.
            EXPECT_EQ(rig.api.calls.count(QStringLiteral("uploadImage banner evt1")), 1);
            ASSERT_EQ(rig.api.sentPreferences.size(), 1);
            EXPECT_EQ(rig.api.sentPreferences.first().first, QStringLiteral("evt1"));
            const EventPreferences sent = rig.api.sentPreferences.first().second;
            EXPECT_EQ(sent.eventName, QStringLiteral("Renamed"));
            EXPECT_EQ(sent.bannerUrl, std::optional<QString>(QStringLiteral("http://img/banner")));
            EXPECT_EQ(SavedEvent::loadAll().first().preferences, sent);
            // The renamed active event's playlist is checked again, never another event's.
            EXPECT_EQ(rig.app.dj.calls.contains(QStringLiteral("checkEventPlaylist Renamed")), c.liveReapplied)
                << rig.app.dj.calls.join(QLatin1Char(',')).toStdString();
            if (rig.view) {
                EXPECT_FALSE(view.isConnecting());
                EXPECT_EQ(view.successMessage(), text("event_updated").arg(QStringLiteral("Renamed")));
            }
            if (c.meanwhile == Meanwhile::closeAndReopen) {
                ASSERT_TRUE(view.editForm()->target());
                EXPECT_EQ(view.editForm()->target()->id, QStringLiteral("evt2"));
            }
        }();
    }
}

// The editor's bridge row follows the manager's own change signal.
TEST(EventManagementView, BridgeRowFollowsTheManager)
{
    EventsRig rig;
    EventPreferences p;
    p.activeDjSoftware = QStringLiteral("virtualdj");
    const SavedEvent event = stored(QStringLiteral("evt1"), p);
    SavedEvent::saveAll({event});
    EventManagementView &view = rig.make();
    view.beginEdit(event);
    rig.app.scheduler->advance(1s);
    QVariantMap shown = view.editBridge();
    QObject::connect(&view, &EventManagementView::derivedChanged, &view, [&] { shown = view.editBridge(); });
    const QString before = shown.value(QStringLiteral("symbol")).toString();

    rig.app.dj.virtualDJStatus = {live::BridgeStatus::Kind::connected, QStringLiteral("8.5")};
    rig.app.dj.notifyChanged();
    EXPECT_EQ(shown.value(QStringLiteral("symbol")).toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_NE(before, QStringLiteral("checkmark.circle.fill"));
}

// The editor's bridge line for an unreadable rekordbox database, and for a
// chosen folder that holds none: the latter names the folder as the settings do.
TEST(EventManagementView, BridgeLineNamesAMissingDatabase)
{
    live::BridgeStatus unreadable {live::BridgeStatus::Kind::dbAccessFailed, {}};
    EXPECT_EQ(bridgeStatusText(unreadable), localizedString(QStringLiteral("event_bridge_db_access_failed")));
    live::BridgeStatus missing = unreadable;
    missing.missingDatabaseIn = QStringLiteral("/music/rekordbox");
    EXPECT_EQ(bridgeStatusText(missing),
              localizedString(QStringLiteral("settings_masterdb_not_found")).arg(QStringLiteral("/music/rekordbox")));
}

// The list model changes only what changed: a changed row by dataChanged,
// new and gone events by insert and remove, a new order by moves; never a reset.
TEST(EventRowsModel, UpdatesRowsInPlace)
{
    const auto row = [](const char *id, bool online = false) {
        return QVariantMap {{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("isOnline"), online}};
    };
    const auto ids = [](const EventRowsModel &m) {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i)
            out << m.data(m.index(i), EventRowsModel::EntryRole).toMap().value(QStringLiteral("id")).toString();
        return out;
    };
    EventRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setRows({row("a"), row("b"), row("c")});
    EXPECT_EQ(inserted.size(), 1); // one run of rows, one insert
    model.setRows({row("a"), row("b", true), row("c")});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    model.setRows({row("a"), row("b", true), row("c")}); // the same: nothing
    EXPECT_EQ(changed.size(), 1);
    model.setRows({row("a"), row("c"), row("d")});
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 2);
    model.setRows({row("d"), row("a"), row("c")});
    EXPECT_EQ(ids(model), (QStringList {"d", "a", "c"}));
    EXPECT_GE(moved.size(), 1);
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
}

TEST(EventManagementView, CopyingAnEvent)
{
    EventsRig rig;
    EventManagementView &view = rig.make();
    SavedEvent source = stored(QStringLiteral("src"), EventPreferences());
    SavedEvent::saveAll({source});
    view.beginCopy(source);
    EXPECT_TRUE(view.copyForm()->shown());
    view.copyForm()->setEventName(QStringLiteral("Copy"));
    view.confirmCopy();
    EXPECT_FALSE(view.copyForm()->shown());
    EXPECT_EQ(view.successMessage(), text("event_copied").arg(QStringLiteral("Copy")));
    EXPECT_EQ(rig.app.api.callsStartingWith(QStringLiteral("updatePreferences new-id")).size(), 1);
    EXPECT_EQ(SavedEvent::loadAll().size(), 2);
    // The service makes the copy live: it is taken offline at once, and the
    // active event stays as it was.
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("setEventActive")), QStringList {"setEventActive new-id 0"});
    EXPECT_TRUE(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")).isEmpty());
    EXPECT_EQ(rig.app.settings->current().activeEventId, QStringLiteral("evt1"));

    // Refused: the copy is kept and the DJ reads that it is still live.
    rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
    view.beginCopy(source);
    view.confirmCopy();
    EXPECT_FALSE(view.copyForm()->shown());
    EXPECT_EQ(view.errorMessage(),
              text("event_created_offline_failed")
                  .arg(QStringLiteral("new-id"),
                       QStringLiteral("Server: ")
                           + webservice::ApiFailure(APIError::serverError(500)).localizedDescription()));
    EXPECT_EQ(SavedEvent::loadAll().size(), 2);
    rig.api.status = [] { return ApiStatus(Done {}); };

    rig.app.api.create = [](QString, QString, QString, std::optional<QString>) {
        return ApiResult<CreateEventResponse>(APIError::serverError(500));
    };
    view.beginCopy(source);
    view.confirmCopy();
    EXPECT_TRUE(view.copyForm()->shown());
    EXPECT_FALSE(view.errorMessage().isEmpty());
    EXPECT_EQ(SavedEvent::loadAll().size(), 2);
}

// The copy's create and its offline call wait on the clock; the DJ leaves
// the screen or closes the sheet in between. The copy is taken offline all
// the same, and a screen shown meanwhile is busy until it is.
TEST(EventManagementView, CopyRunsToItsEndWhateverTheDJDoesMeanwhile)
{
    enum class Meanwhile { nothing, leaveBeforeTheCreate, leaveAfterTheCreate, closeSheet };
    const struct {
        const char *name;
        Meanwhile meanwhile;
    } cases[] = {
        {"nothing", Meanwhile::nothing},
        {"leave the screen before the create answers", Meanwhile::leaveBeforeTheCreate},
        {"leave the screen between the create and the offline call", Meanwhile::leaveAfterTheCreate},
        {"close the sheet", Meanwhile::closeSheet},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventsRig rig;
        EventManagementView &view = rig.make();
        const SavedEvent source = stored(QStringLiteral("src"), EventPreferences());
        SavedEvent::saveAll({source});
        rig.app.api.replyDelay = 10ms;
        rig.api.replyDelay = 10ms;
        view.beginCopy(source);
        view.copyForm()->setEventName(QStringLiteral("Copy"));
        view.confirmCopy();
        EXPECT_TRUE(view.isConnecting());
        if (c.meanwhile == Meanwhile::leaveBeforeTheCreate)
            rig.view.reset();
        rig.app.scheduler->advance(10ms);
        ASSERT_EQ(rig.app.api.callsStartingWith(QStringLiteral("createEvent")).size(), 1);
        if (c.meanwhile == Meanwhile::leaveAfterTheCreate)
            rig.view.reset();
        if (c.meanwhile == Meanwhile::closeSheet)
            view.copyForm()->setShown(false);
        EXPECT_TRUE(rig.actions->isRunning());
        rig.app.scheduler->advance(1s);

        EXPECT_EQ(rig.api.calls.filter(QStringLiteral("setEventActive")), QStringList {"setEventActive new-id 0"});
        EXPECT_TRUE(rig.app.api.callsStartingWith(QStringLiteral("setEventActive")).isEmpty());
        EXPECT_EQ(rig.app.settings->current().activeEventId, QStringLiteral("evt1"));
        EXPECT_EQ(SavedEvent::loadAll().size(), 2);
        EXPECT_FALSE(rig.actions->isRunning());
        if (rig.view) {
            EXPECT_FALSE(view.isConnecting());
            EXPECT_FALSE(view.copyForm()->shown());
            EXPECT_EQ(view.successMessage(), text("event_copied").arg(QStringLiteral("Copy")));
        }
    }
}

TEST(EventManagementView, SavingAnEditedEvent)
{
    EventsRig rig;
    rig.api.profiles = [] { return QList<DJProfileEntry> {profile(3, QStringLiteral("Profile Name"), QStringLiteral("http://p"))}; };
    EventPreferences old;
    old.bannerUrl = QStringLiteral("http://old-banner");
    old.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("pl-1")}};
    old.activeDjSoftware = QStringLiteral("rekordbox");
    const SavedEvent other = stored(QStringLiteral("evt2"), old);
    SavedEvent::saveAll({stored(QStringLiteral("evt1")), other});
    EventManagementView &view = rig.make();
    view.beginEdit(other);
    view.editForm()->setSelectedProfileId(3);
    view.editForm()->setWelcomeMessage(QString());
    view.editForm()->setTipAmountText(QStringLiteral("x"));
    view.editForm()->setStartsAtEnabled(false);
    view.editForm()->setBannerData(QByteArray("b"));
    view.editForm()->setLogoData(QByteArray("l"));
    int call = 0;
    rig.api.upload = [&call](QString type) {
        ++call;
        return type == QLatin1String("banner") ? ApiResult<QString>(APIError::serverError(413))
                                               : ApiResult<QString>(QStringLiteral("http://new-logo"));
    };
    rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
    rig.app.dj.calls.clear();
    view.saveEdit();

    const EventPreferences sent = rig.api.sentPreferences.last().second;
    EXPECT_EQ(rig.api.sentPreferences.last().first, QStringLiteral("evt2"));
    EXPECT_EQ(sent.djName, QStringLiteral("Profile Name"));
    EXPECT_EQ(sent.voteOnlyThreshold, 0);
    EXPECT_FALSE(sent.activeLibraryId.has_value());
    EXPECT_FALSE(sent.welcomeMessage.has_value());
    EXPECT_FALSE(sent.startsAt.has_value());
    EXPECT_EQ(sent.tipAmounts, (QList<qint64> {1, 2, 5}));
    EXPECT_EQ(sent.bannerUrl, old.bannerUrl);                                     // failed upload keeps the old one
    EXPECT_EQ(sent.logoUrl, std::optional<QString>(QStringLiteral("http://new-logo"))); // a new logo beats the profile's
    EXPECT_EQ(sent.djSoftwarePlaylistIds, old.djSoftwarePlaylistIds);
    const QString warnings = QStringLiteral("Banner: %1, Server: %2")
                                 .arg(webservice::ApiFailure(APIError::serverError(413)).localizedDescription(),
                                      webservice::ApiFailure(APIError::serverError(500)).localizedDescription());
    EXPECT_EQ(view.successMessage(), text("event_saved_with_warnings").arg(warnings));
    EXPECT_EQ(SavedEvent::loadAll().at(1).preferences, sent); // stored before the service was asked
    EXPECT_TRUE(rig.app.dj.calls.isEmpty());                   // not the active event: no live re-apply
    EXPECT_FALSE(view.isConnecting());
}

TEST(EventManagementView, SavingTheActiveEventReappliesItsLiveSettings)
{
    const struct {
        const char *name;
        QString software;
        bool showNowPlaying;
        QString newName;
        QStringList wantCalls;
    } cases[] = {
        {"nothing changed, playlist known", "rekordbox", true, "Event evt1", {}},
        {"renamed", "rekordbox", true, "Renamed", {"configure", "checkEventPlaylist Renamed", "refreshBridgeStatuses"}},
        {"now playing off", "rekordbox", false, "Event evt1", {"stopPolling"}},
        {"serato", "serato", true, "Event evt1",
         {"configure", "checkEventPlaylist Event evt1", "refreshBridgeStatuses", "stopPolling"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventsRig rig;
        EventPreferences p;
        p.activeDjSoftware = QStringLiteral("rekordbox");
        p.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("pl")}};
        const SavedEvent active = stored(QStringLiteral("evt1"), p);
        SavedEvent::saveAll({active});
        EventManagementView &view = rig.make();
        view.beginEdit(active);
        view.editForm()->setActiveDjSoftware(c.software);
        view.editForm()->setShowNowPlaying(c.showNowPlaying);
        view.editForm()->setEventName(c.newName);
        rig.app.dj.calls.clear();
        view.saveEdit();
        QStringList calls = rig.app.dj.calls;
        calls.removeAll(QStringLiteral("refreshBridgeStatuses")); // the editor's own load may add one
        QStringList want = c.wantCalls;
        want.removeAll(QStringLiteral("refreshBridgeStatuses"));
        EXPECT_EQ(calls, want);
        EXPECT_EQ(SavedEvent::loadAll().first().eventName, c.newName);
        EXPECT_EQ(view.successMessage(), text("event_updated").arg(c.newName));
    }
}

TEST(EventManagementView, FlowTestOnlyForTheActiveEventAndUndoneOnRefusal)
{
    EventsRig rig;
    SavedEvent::saveAll({stored(QStringLiteral("evt1"), EventPreferences()), stored(QStringLiteral("evt2"))});
    EventManagementView &view = rig.make();
    view.beginEdit(stored(QStringLiteral("evt2")));
    rig.api.calls.clear();
    view.testFlowControl(true);
    EXPECT_FALSE(view.isActivatingFlowControl());
    EXPECT_TRUE(rig.api.calls.isEmpty());

    view.beginEdit(SavedEvent::loadAll().first());
    rig.api.calls.clear();
    rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
    view.testFlowControl(true);
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("updatePreferencesOf")), (QStringList {"updatePreferencesOf evt1"}));
    EXPECT_FALSE(view.isActivatingFlowControl());
    EXPECT_FALSE(SavedEvent::loadAll().first().preferences->voteOnlyMode);
    EXPECT_FALSE(view.errorMessage().isEmpty());
    EXPECT_FALSE(view.editForm()->voteOnlyMode()); // the form's own field is not touched

    EXPECT_FALSE(bridgeStatusOf(rig.app.deck->djManager(), QStringLiteral("Rekordbox")).has_value());
    EXPECT_FALSE(bridgeStatusOf(rig.app.deck->djManager(), QStringLiteral("spotify")).has_value());
    EXPECT_TRUE(bridgeStatusOf(rig.app.deck->djManager(), QStringLiteral("virtualdj")).has_value());
}

TEST(EventManagementView, DisconnectActsOnlyWhileEditingTheActiveEvent)
{
    EventsRig rig;
    EventPreferences p;
    p.activeDjSoftware = QStringLiteral("rekordbox");
    p.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("pl")}};
    p.djSoftwarePlaylistId = QStringLiteral("pl");
    SavedEvent::saveAll({stored(QStringLiteral("evt1"), p), stored(QStringLiteral("evt2"))});
    EventManagementView &view = rig.make();
    rig.app.requests->setExportedRequestIds({1, 2});
    view.beginEdit(stored(QStringLiteral("evt2")));
    EXPECT_FALSE(view.canDisconnectEventPlaylist());
    view.disconnectEventPlaylist();
    EXPECT_FALSE(rig.app.dj.calls.contains(QStringLiteral("resetEventPlaylist")));

    view.beginEdit(SavedEvent::loadAll().first());
    EXPECT_TRUE(view.canDisconnectEventPlaylist());
    view.disconnectEventPlaylist();
    EXPECT_TRUE(rig.app.dj.calls.contains(QStringLiteral("resetEventPlaylist")));
    const EventPreferences after = *SavedEvent::loadAll().first().preferences;
    EXPECT_TRUE(after.djSoftwarePlaylistIds.isEmpty());
    EXPECT_FALSE(after.djSoftwarePlaylistId.has_value());
    EXPECT_TRUE(rig.app.requests->exportedRequestIds().isEmpty());
    EXPECT_TRUE(view.editForm()->target()->preferences->djSoftwarePlaylistIds.isEmpty());
}

TEST(EventManagementView, DeletingStaysLocalAndIsNotUndoneByTheNextMerge)
{
    EventsRig rig;
    SavedEvent::saveAll({stored(QStringLiteral("evt1")), stored(QStringLiteral("evt2"))});
    rig.api.events = [] {
        return QList<DJOwnedEvent> {serverEvent(QStringLiteral("evt1"), QStringLiteral("One")),
                                    serverEvent(QStringLiteral("evt2"), QStringLiteral("Two"))};
    };
    EventManagementView &view = rig.make();
    view.beginEdit(stored(QStringLiteral("evt2")));
    view.requestDelete(stored(QStringLiteral("evt2")));
    view.confirmDelete();
    EXPECT_FALSE(view.selectedEvent().has_value());
    ASSERT_EQ(view.savedEvents().size(), 1);
    EXPECT_EQ(view.savedEvents().first().id, QStringLiteral("evt1"));
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("delete")).size(), 0);

    // Deleting the active event leaves none.
    view.deleteEvent(stored(QStringLiteral("evt1")));
    EXPECT_TRUE(rig.app.settings->current().activeEventId.isEmpty());
    EXPECT_TRUE(view.savedEvents().isEmpty());
    EXPECT_TRUE(SavedEvent::loadAll().isEmpty());
}

TEST(EventManagementView, QRCodeOfTheGuestLink)
{
    EventsRig rig;
    EventManagementView &view = rig.make();
    SavedEvent e = stored(QStringLiteral("a b/c"));
    e.eventName = QStringLiteral("Club/Night");
    view.qrCode()->show(e);
    EXPECT_TRUE(view.qrCode()->shown());
    EXPECT_EQ(view.qrCode()->link(), QStringLiteral("http://127.0.0.1:9/a%20b%2Fc"));
    EXPECT_FALSE(view.qrCode()->image().isNull());
    EXPECT_EQ(view.qrCode()->suggestedFileName(), QStringLiteral("Jukora-QR-Club_Night.png"));
    // The one file-name rule: colons and line feeds too.
    SavedEvent odd = e;
    odd.eventName = QStringLiteral("Fri 20:00\nLate*");
    view.qrCode()->show(odd);
    EXPECT_EQ(view.qrCode()->suggestedFileName(), QStringLiteral("Jukora-QR-Fri 20_00_Late_.png"));
    view.qrCode()->show(e);

    // The event's start day joins the name, as for every QR code the DJ saves.
    EventPreferences timed = EventPreferences::defaults();
    timed.startsAt = QStringLiteral("2026-06-20T12:00:00Z");
    SavedEvent dated = stored(QStringLiteral("d"), timed);
    dated.eventName = QStringLiteral("Sommerfest");
    view.qrCode()->show(dated);
    EXPECT_EQ(view.qrCode()->property("fileName").toString(),
              QStringLiteral("Jukora-QR-Sommerfest-%1.png")
                  .arg(ui::startDay(timed.startsAt).toString(QStringLiteral("yyyy-MM-dd"))));
    view.qrCode()->show(e);

    // A save says where it wrote; a failed one, or another event's code, does not.
    QTemporaryDir dir;
    EXPECT_EQ(view.qrCode()->saved(), QString());
    EXPECT_TRUE(view.qrCode()->save(dir.filePath(QStringLiteral("qr.png"))));
    EXPECT_EQ(view.qrCode()->saved(), ui::savedWhereText(dir.filePath(QStringLiteral("qr.png"))));
    view.qrCode()->show(dated);
    EXPECT_EQ(view.qrCode()->saved(), QString());
    view.qrCode()->show(e);
    // A typed name without ".png" (as Qt's dialog hands it over) in a folder still to be made.
    EXPECT_TRUE(view.qrCode()->saveTo(QUrl(dir.filePath(QStringLiteral("missing/qr")))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("missing/qr.png"))));
    // A file where the folder should be: the reason in the interface language.
    const QString blocker = dir.filePath(QStringLiteral("qr.png"));
    // A folder chosen as the file: refused before anything is written.
    EXPECT_FALSE(view.qrCode()->saveTo(QUrl::fromLocalFile(dir.path())));
    EXPECT_FALSE(view.qrCode()->error().isEmpty());
    EXPECT_FALSE(view.qrCode()->save(blocker + QStringLiteral("/qr.png")));
    EXPECT_EQ(view.qrCode()->error(),
              localizedString(QStringLiteral("save_error_folder"))
                  .arg(blocker, localizedString(QStringLiteral("save_reason_file_in_the_way")).arg(blocker)));
    EXPECT_EQ(view.qrCode()->saved(), QString());

    // Opened again, the code is made anew for the link as it is now, without the last save's line.
    ASSERT_TRUE(view.qrCode()->save(dir.filePath(QStringLiteral("again.png"))));
    const QImage before = view.qrCode()->image();
    rig.api.baseUrl = QStringLiteral("http://other.example/");
    view.qrCode()->refresh();
    EXPECT_TRUE(view.qrCode()->shown());
    EXPECT_EQ(view.qrCode()->saved(), QString());
    EXPECT_NE(view.qrCode()->image(), before);

    // The poster button: the QR sheet goes first, so two sheets never stand at once.
    QStringList order;
    QObject::connect(view.qrCode(), &EventQRCode::shownChanged,
                     [&] { order << QStringLiteral("qr=%1").arg(view.qrCode()->shown()); });
    QObject::connect(view.qrCode(), &EventQRCode::printShownChanged,
                     [&] { order << QStringLiteral("print=%1").arg(view.qrCode()->printShown()); });
    view.qrCode()->openPrintDesigner();
    EXPECT_EQ(order, (QStringList {QStringLiteral("qr=0"), QStringLiteral("print=1")}));
}
