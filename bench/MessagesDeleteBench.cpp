// Deleting 50 conversations of 40 messages each from the messages screen
// against the stand-in web service on loopback: every message is one DELETE,
// all of a conversation's go out together. Goal: under 10 s, and the main
// thread never stalls for more than 50 ms meanwhile (a 5 ms timer records the
// longest gap between its ticks; the service runs on its own thread).
// Run by hand: ./bench/bench_messages_delete
#include "LiveObjectsRig.h"
#include "live/EventSession.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "model/SettingsStore.h"
#include "StandInService.h"

#include "messages/MessagesView.h"
#include "model/EventPreferences.h"
#include "webservice/APIClient.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace jukora;
using namespace jukora::live::test;

namespace {

constexpr int kConversations = 50;
constexpr int kMessagesEach = 40;
constexpr auto kEvent = "evt-delete-bench";

// Returns false so that run() can report a reason and give up in one statement.
bool fail(const char *what)
{
    std::fprintf(stderr, "bench_messages_delete: %s\n", what);
    return false;
}

// Sets up the service and an event, fills it with messages, then times the deletion through the
// view. Any failed step ends the run early, since later figures would mean nothing. The result
// says only whether the service ended up empty; the time goals are printed, not enforced.
bool run()
{
    jukora::test::StandInService service;
    // The service on a thread of its own: the stalls measured are the app's.
    if (!service.startOnOwnThread(ServiceConfig()))
        return fail("the stand-in service did not start");
    const QString eventId = QString::fromLatin1(kEvent);
    AppSettings settings = LiveObjectsRig::defaultSettings();
    settings.developerModeEnabled = true;
    settings.serverMode = ServerMode::dedicated;
    settings.dedicatedServerURL = service.base();
    settings.activeEventId = eventId;
    LiveObjectsRig app;
    app.make(settings);
    const QString token = service.signInForToken(QStringLiteral("dj@example.com"));
    if (token.isEmpty())
        return fail("sign-in failed");
    // The client is given a pointer to app.tokens, so the token is set before its first request
    // and app is declared before client, which makes it outlive the client.
    app.tokens.bearer = token;
    webservice::APIClient client;
    client.setTokenSource(&app.tokens);
    if (service.createEvent(token, eventId, QStringLiteral("DJ Bench"), QStringLiteral("Party")).status != 201)
        return fail("the event was not created");
    service.call("PATCH", QStringLiteral("/api/events/%1/active").arg(eventId), {{"active", true}}, token);
    // Guests write freely here: no cooldown, no automatic ban.
    EventPreferences preferences = EventPreferences::defaults();
    preferences.eventName = QStringLiteral("Party");
    preferences.messageCooldownSeconds = 0;
    if (!QCoro::waitFor(client.updateTemplatePreferences(preferences, eventId)).ok())
        return fail("the preferences were not saved");
    const auto moderation = service.call("PATCH", QStringLiteral("/api/moderation/settings"),
                                         {{"autoBanEnabled", false}, {"requestsPerWindow", 20}, {"messagesPerWindow", 15},
                                          {"windowMinutes", 10}, {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray()}},
                                         token);
    // Integer division accepts any 2xx status: 200 and 204 both give 2, 404 gives 4.
    if (moderation.status / 100 != 2)
        return fail(moderation.raw.constData());

    // The 40 messages of one round share device, session and guest name and differ only in their
    // text, so each round should show up as one conversation. The posts go out one after the
    // other, before any timer starts.
    for (int c = 0; c < kConversations; ++c) {
        const QString n = QString::number(c);
        for (int m = 0; m < kMessagesEach; ++m) {
            const auto reply = service.guestPost(eventId, QStringLiteral("messages"),
                                                 {{"deviceId", QStringLiteral("device-bench-") + n},
                                                  {"sessionId", QStringLiteral("session-") + n},
                                                  {"guestName", QStringLiteral("Gast ") + n},
                                                  {"content", QStringLiteral("Nachricht %1").arg(m)}});
            if (reply.status != 201)
                return fail(reply.raw.constData());
        }
    }
    const auto list = QCoro::waitFor(client.fetchMessagesOf(eventId));
    // All 50 x 40 = 2000 messages must be there, or the deletion would be timed on a smaller load.
    if (!list.ok() || list->size() != kConversations * kMessagesEach)
        return fail("the messages did not arrive");
    app.messageStore->setMessagesOf(eventId, *list);

    // Declared after the client and the rig whose pointers it receives, so it is destroyed before
    // them.
    messages::MessagesView view;
    view.setClient(&client);
    view.setMessageStore(app.messageStore.get());
    view.setSettings(app.settings.get());
    if (view.conversations().size() != kConversations)
        return fail("the conversations are not shown");

    qint64 longestGap = 0;
    qint64 longestGapAt = 0;
    QElapsedTimer elapsed;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // restart() returns the whole milliseconds since the previous tick and begins the next
        // span in the same call. Ticks at 5, 10 and 72 ms give gaps of 5, 5 and 62, and the
        // longest is noted as ending at 72.
        const qint64 gap = sinceTick.restart();
        if (gap > longestGap) {
            longestGap = gap;
            longestGapAt = elapsed.elapsed();
        }
    });

    // The ids come from the list fetched earlier, so they stay complete while the store's own list
    // changes during the deletion.
    const QList<qint64> ids = [&] {
        QList<qint64> out;
        for (const GuestMessage &m : *list)
            out.append(m.id);
        return out;
    }();
    // True while at least one message is still being deleted; it stops at the first one found. The
    // wait below calls it repeatedly on the main thread, so its own cost is part of the measured
    // gaps.
    const auto pending = [&] {
        for (qint64 id : ids) {
            if (app.messageStore->isDeleting(id))
                return true;
        }
        return false;
    };

    elapsed.start();
    // Has to be started before the first tick, because restart() on a timer that was never started
    // has no defined result.
    sinceTick.start();
    ticker.start();
    view.setIsSelectMode(true);
    view.toggleSelectAll();
    QElapsedTimer call;
    call.start();
    // Timed separately as well: no tick can fire while this call runs, so a long call shows up
    // directly as a gap. Comparing both figures tells whether the call or the later handling of
    // replies causes the stall.
    view.deleteSelectedConversations();
    const qint64 callMs = call.elapsed();
    // qWaitFor keeps processing events, so replies and ticks still arrive while it waits for up to
    // 60 s.
    const bool done = QTest::qWaitFor([&] { return !pending(); }, 60000);
    const qint64 ms = elapsed.elapsed();
    ticker.stop();
    if (!done)
        return fail("the deletions did not finish within a minute");

    // Asks the service itself, since a message no longer marked as deleting does not prove that
    // its deletion succeeded. This happens after the total time was read and the ticker stopped,
    // so it affects neither figure.
    const auto after = QCoro::waitFor(client.fetchMessagesOf(eventId));
    std::printf("deleted %d conversations x %d messages in %lld ms (goal < 10000); longest main-thread gap %lld ms "
                "(goal <= 50; it ended %lld ms after the start; the delete call itself %lld ms); left on the service: %lld\n",
                kConversations, kMessagesEach, static_cast<long long>(ms), static_cast<long long>(longestGap),
                static_cast<long long>(longestGapAt), static_cast<long long>(callMs), static_cast<long long>(after.ok() ? after->size() : -1));
    // A failed fetch prints -1 as the number left and counts as a failed run.
    return after.ok() && after->isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // A true result becomes exit code 0, so a script can tell success from failure.
    return run() ? 0 : 1;
}
