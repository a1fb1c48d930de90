// What AppStore does with the events of the live channel.

#include "AppStoreFakes.h"

#include "live/LiveChannelRouter.h"
#include "live/SeenIds.h"
#include "model/LocalizedString.h"

#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;

namespace {

// A store whose live handlers are installed, as after the connect's live-channel step.
AppStore &liveStore(AppStoreRig &rig, AppSettings settings = AppStoreRig::defaultSettings())
{
    AppStore &store = rig.make(settings);
    liveChannelOf(store).setupWebSocketCallbacks();
    return store;
}

// Settings whose overlay shows the guest count and the track playing.
AppSettings showingGuestsAndTrack()
{
    AppSettings settings = AppStoreRig::defaultSettings();
    OverlayConfig config;
    config.showGuestCount = true;
    config.showNowPlaying = true;
    settings.overlayConfigData = json::encodeToBytes(config);
    return settings;
}

} // namespace

TEST(AppStoreLive, NewRequestNotifiesAboutTheFirstUnknownOne)
{
    AppStoreRig rig;
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.notifyOnNewRequest = true;
    AppStore &store = liveStore(rig, settings);
    Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), {makeRequest(1), makeRequest(2)});
    rig.scheduler->advance(LiveChannelRouter::kMessageWindow); // a quiet moment
    rig.notifier.posted.clear();
    rig.api.calls.clear();

    QSignalSpy known(&store, &AppStore::knownRequestIdsChanged);
    const QList<MusicRequest> list {makeRequest(1), makeRequest(3), makeRequest(2)};
    Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), list);

    EXPECT_EQ(store.requestStore()->requests(), list);
    EXPECT_EQ(store.knownRequestIds(), (QSet<qint64> {1, 2, 3}));
    EXPECT_EQ(known.count(), 1);
    EXPECT_EQ(rig.api.calls, QStringList {"fetchEventStats evt1"});
    ASSERT_EQ(rig.notifier.posted.size(), 1);
    EXPECT_EQ(rig.notifier.posted.first(),
              (FakeNotifier::Posted {localizedString(QStringLiteral("notification_new_request_title")),
                                     QStringLiteral("Artist 3 \u2013 Song 3"), true}));

    // The same list again: nothing new, no notification.
    Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), list);
    EXPECT_EQ(rig.notifier.posted.size(), 1);
    EXPECT_EQ(known.count(), 1);
}

TEST(AppStoreLive, NewRequestNotificationBodyAndSwitches)
{
    const struct {
        const char *name;
        QString artist, title;
        bool notify, sound;
        std::optional<FakeNotifier::Posted> expected;
    } cases[] = {
        {"artist and title", "Artist", "Song", true, true, FakeNotifier::Posted {{}, QStringLiteral("Artist – Song"), true}},
        {"no artist", "", "Song", true, true, FakeNotifier::Posted {{}, QStringLiteral("Song"), true}},
        {"neither", "", "", true, false, FakeNotifier::Posted {{}, QString(), false}},
        {"notifications off", "Artist", "Song", false, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppSettings settings = AppStoreRig::defaultSettings();
        settings.notifyOnNewRequest = c.notify;
        settings.soundEnabled = c.sound;
        AppStore &store = liveStore(rig, settings);
        MusicRequest request = makeRequest(1);
        request.artist = c.artist;
        request.title = c.title;
        Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), {request});
        EXPECT_EQ(store.knownRequestIds(), QSet<qint64> {1});
        EXPECT_EQ(rig.api.calls, QStringList {"fetchEventStats evt1"});
        if (!c.expected) {
            EXPECT_TRUE(rig.notifier.posted.isEmpty());
            continue;
        }
        ASSERT_EQ(rig.notifier.posted.size(), 1);
        EXPECT_EQ(rig.notifier.posted.first().body, c.expected->body);
        EXPECT_EQ(rig.notifier.posted.first().withSound, c.expected->withSound);
    }
}

namespace {

// Pushes of the event's whole request list, or of its message list, as the
// service sends them: each push adds `added` records to the list.
struct Pusher {
    AppStore &store;
    bool messages;
    qint64 nextId = 1;
    QList<MusicRequest> requests {};
    QList<GuestMessage> messageList {};

    void push(int added)
    {
        for (int i = 0; i < added; ++i, ++nextId) {
            if (messages) {
                GuestMessage m = makeMessage(nextId, QStringLiteral("words %1").arg(nextId));
                m.guestName = QStringLiteral("Guest %1").arg(nextId);
                messageList.append(m);
            } else {
                MusicRequest r = makeRequest(nextId, nextId % 3 == 0 ? RequestStatus::confirmed : RequestStatus::pending);
                r.title = QStringLiteral("Song %1").arg(nextId);
                requests.append(r);
            }
        }
        if (messages)
            Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), messageList);
        else
            Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), requests);
    }
    // The title of a notification of `count` new records of this kind.
    QString title(int count) const
    {
        if (messages)
            return count == 1 ? localizedString(QStringLiteral("notification_new_message_from_title")).arg(QStringLiteral("Guest %1").arg(nextId - 1))
                              : localizedCount(QStringLiteral("notification_new_messages_title"), count);
        return count == 1 ? localizedString(QStringLiteral("notification_new_request_title"))
                          : localizedCount(QStringLiteral("notification_new_requests_title"), count);
    }
    // The body of a notification of the last `count` records: the first
    // of them, its words or its artist and title.
    QString body(int count) const
    {
        if (messages)
            return messageList.at(messageList.size() - count).content;
        const MusicRequest &first = requests.at(requests.size() - count);
        return QStringLiteral("%1 \u2013 %2").arg(first.artist, first.title);
    }
};

AppSettings notifyingSettings()
{
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.notifyOnNewRequest = true;
    settings.notifyOnMessage = true;
    settings.soundEnabled = false;
    return settings;
}

// The events' request and message lists as the faked service holds them, by
// event id, and a connect to one of them as a switch makes it (the channel's
// handlers installed by the connect's live-channel step).
struct ServedLists {
    AppStoreRig &rig;
    QHash<QString, QList<qint64>> onService;

    // Odd ids are confirmed requests.
    static QList<MusicRequest> requestsOf(const QList<qint64> &ids)
    {
        QList<MusicRequest> list;
        for (qint64 id : ids)
            list.append(makeRequest(id, id % 2 ? RequestStatus::confirmed : RequestStatus::pending));
        return list;
    }
    static QList<GuestMessage> messagesOf(const QList<qint64> &ids)
    {
        QList<GuestMessage> list;
        for (qint64 id : ids)
            list.append(makeMessage(id, QStringLiteral("words %1").arg(id)));
        return list;
    }
    void serve()
    {
        rig.api.requests
            = [this](QString id) { return ApiResult<QList<MusicRequest>>(requestsOf(onService.value(id))); };
        rig.api.messages
            = [this](QString id) { return ApiResult<QList<GuestMessage>>(messagesOf(onService.value(id))); };
    }
    void connectTo(AppStore &store, const QString &id)
    {
        rig.settings->update([&id](AppSettings &s) { s.activeEventId = id; });
        store.session()->connectToEvent();
        rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
        liveChannelOf(store).setupWebSocketCallbacks();
    }
};

// The application quits and starts again on the same settings file: a new
// store, its channel's handlers installed, nothing notified yet.
AppStore &restart(AppStoreRig &rig)
{
    rig.store.reset();
    rig.settings.reset();
    rig.preferences.reopen();
    rig.notifier.posted.clear();
    return liveStore(rig, notifyingSettings());
}

} // namespace

// New requests and guests' messages notify alike: what one push brings is
// one notification, counting every new record of it (or naming the only
// one); pushes within the window after a notification are gathered into
// one more when it ends, counting every record they brought.
TEST(AppStoreLive, NewRequestsAndMessagesAreNotifiedInGroupsCountingEach)
{
    for (const bool messages : {false, true}) {
        for (const int added : {1, 2, 3}) {
            SCOPED_TRACE(std::string(messages ? "messages, " : "requests, ") + std::to_string(added) + " per push");
            AppStoreRig rig;
            AppStore &store = liveStore(rig, notifyingSettings());
            Pusher pusher {store, messages};
            const auto titles = [&] {
                QStringList out;
                for (const FakeNotifier::Posted &p : std::as_const(rig.notifier.posted))
                    out << p.title;
                return out;
            };

            // A quiet moment: the push notifies at once, as one.
            pusher.push(added);
            ASSERT_EQ(titles(), QStringList {pusher.title(added)});
            EXPECT_EQ(rig.notifier.posted.constLast().body, pusher.body(added));

            // Two more pushes within the window: held, then one notification for both.
            pusher.push(added);
            pusher.push(1);
            EXPECT_EQ(titles().size(), 1);
            rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
            ASSERT_EQ(titles().size(), 2);
            EXPECT_EQ(titles().constLast(), pusher.title(added + 1));
            EXPECT_EQ(rig.notifier.posted.constLast().body, pusher.body(added + 1));

            // A push without a new record within the next window: nothing more.
            if (messages)
                Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), pusher.messageList);
            else
                Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), pusher.requests);
            rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
            EXPECT_EQ(titles().size(), 2);
            // After a quiet window the next push notifies at once again.
            rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
            pusher.push(added);
            EXPECT_EQ(titles().size(), 3);
            EXPECT_EQ(titles().constLast(), pusher.title(added));
        }
    }
}

// A notification of several new records names the first of them, or the
// first whose words (or artist and title) show something: a body of
// invisible characters alone tells the DJ nothing.
TEST(AppStoreLive, ANotificationNamesTheFirstNewRecordThatShowsSomething)
{
    const QString invisible = QStringLiteral("\u200B\u200E \u2060");
    const struct {
        const char *name;
        QStringList texts; // the words (or the titles, with no artist) of the new records, in list order
        QString body;
    } cases[] = {
        {"the first, not the last",
         {QStringLiteral("Sweet Dreams"), QStringLiteral("Tainted Love")},
         QStringLiteral("Sweet Dreams")},
        {"invisible first",
         {invisible, QStringLiteral("Tainted Love"), QStringLiteral("Sweet Dreams")},
         QStringLiteral("Tainted Love")},
        {"a combining mark alone",
         {QStringLiteral("\u0301"), QStringLiteral("Tainted Love")},
         QStringLiteral("Tainted Love")},
        {"nothing shows", {invisible, QStringLiteral(" ")}, invisible},
        {"an accented letter shows", {QStringLiteral("e\u0301"), QStringLiteral("x")}, QStringLiteral("e\u0301")},
    };
    for (const bool messages : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(messages ? "messages: " : "requests: ") + c.name);
            AppStoreRig rig;
            AppStore &store = liveStore(rig, notifyingSettings());
            QList<MusicRequest> requests {makeRequest(1)};
            QList<GuestMessage> messageList {makeMessage(1, QStringLiteral("known"))};
            qint64 id = 2;
            for (const QString &text : c.texts) {
                MusicRequest r = makeRequest(id);
                r.artist.clear();
                r.title = text;
                requests.append(r);
                messageList.append(makeMessage(id, text));
                ++id;
            }
            if (messages) {
                Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), {messageList.first()});
                rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
                rig.notifier.posted.clear();
                Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), messageList);
            } else {
                Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), {requests.first()});
                rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
                rig.notifier.posted.clear();
                Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), requests);
            }
            ASSERT_EQ(rig.notifier.posted.size(), 1);
            EXPECT_EQ(rig.notifier.posted.first().body, c.body);
        }
    }
}

// Requests and messages that came while the live channel was away are news
// once it is back: the reload after the join compares the lists with what
// was seen before. The connect's own lists and the first join's stay silent.
TEST(AppStoreLive, WhatCameWhileTheChannelWasAwayIsAnnouncedOnceItIsBack)
{
    for (const bool messages : {false, true}) {
        SCOPED_TRACE(messages ? "messages" : "requests");
        AppStoreRig rig;
        AppStore &store = rig.make(notifyingSettings());
        ServedLists lists {rig};
        lists.onService.insert(QStringLiteral("evt1"), {1, 2});
        lists.serve();
        lists.connectTo(store, QStringLiteral("evt1"));
        Q_EMIT store.webSocket()->joined(); // the connect's join
        rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
        EXPECT_TRUE(rig.notifier.posted.isEmpty());

        // Away; two more came meanwhile (the service holds both lists alike).
        lists.onService.insert(QStringLiteral("evt1"), {1, 2, 3, 4});
        Q_EMIT store.webSocket()->joined();
        const QString kind = messages ? QStringLiteral("notification_new_messages_title")
                                      : QStringLiteral("notification_new_requests_title");
        QStringList posted;
        for (const FakeNotifier::Posted &p : std::as_const(rig.notifier.posted)) {
            if (p.title == localizedCount(kind, 2))
                posted << p.body;
        }
        EXPECT_EQ(posted,
                  QStringList {messages ? QStringLiteral("words 3") : QStringLiteral("Artist 3 \u2013 Song 3")});
        EXPECT_EQ(messages ? store.knownMessageIds() : store.knownRequestIds(), (QSet<qint64> {1, 2, 3, 4}));

        // Away again, nothing new: nothing more.
        rig.scheduler->advance(LiveChannelRouter::kMessageWindow * 2);
        const qsizetype before = rig.notifier.posted.size();
        Q_EMIT store.webSocket()->joined();
        rig.scheduler->advance(LiveChannelRouter::kMessageWindow * 2);
        EXPECT_EQ(rig.notifier.posted.size(), before);
    }
}

// What the console was handed of an event stays seen across a restart of
// the application (new objects over the same settings file): the first push
// after it announces only what arrived since, and several such records as
// one notification. Another event's records are its own.
TEST(AppStoreLive, ARestartAnnouncesOnlyWhatArrivedSince)
{
    const struct {
        const char *name;
        int arrivedSince;
    } cases[] = {
        {"one new request or message", 1},
        {"two new ones", 2},
        {"none", 0},
    };
    for (const bool messages : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(messages ? "messages: " : "requests: ") + c.name);
            AppStoreRig rig;
            {
                AppStore &store = liveStore(rig, notifyingSettings());
                Pusher before {store, messages};
                for (int push = 0; push < 28; ++push)
                    before.push(1);
                rig.scheduler->advance(LiveChannelRouter::kMessageWindow * 3);
            }
            const QList<MusicRequest> requests = rig.store->requestStore()->requests();
            const QList<GuestMessage> messageList = rig.store->messageStore()->messages();
            ASSERT_EQ(messages ? messageList.size() : requests.size(), 28);

            AppStore &store = restart(rig);
            Pusher after {store, messages, 29, requests, messageList};
            after.push(c.arrivedSince);
            if (c.arrivedSince == 0) {
                EXPECT_TRUE(rig.notifier.posted.isEmpty());
                continue;
            }
            ASSERT_EQ(rig.notifier.posted.size(), 1);
            EXPECT_EQ(rig.notifier.posted.first().title, after.title(c.arrivedSince));
            EXPECT_EQ(rig.notifier.posted.first().body, after.body(c.arrivedSince));
        }
    }
}

// The seen records are kept without the application's thread writing the
// preferences file (it is rewritten and synced whole at every write): the
// pushes and their gathered writes leave it as it was. A quit right after a
// push (before the gathered write's turn) still keeps what it brought: the
// next run announces nothing of it again.
TEST(AppStoreLive, TheSeenRecordsLeaveThePreferencesAloneAndOutliveAQuitRightAfterAPush)
{
    for (const bool messages : {false, true}) {
        SCOPED_TRACE(messages ? "messages" : "requests");
        AppStoreRig rig;
        QList<MusicRequest> requests;
        QList<GuestMessage> messageList;
        {
            AppStore &store = liveStore(rig, notifyingSettings());
            Pusher before {store, messages};
            before.push(2);
            rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
            QFile file(rig.preferences.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray stored = file.readAll();
            for (int push = 0; push < 3; ++push) {
                before.push(1);
                rig.scheduler->advance(SeenIds::kWriteDelay);
            }
            file.seek(0);
            EXPECT_EQ(file.readAll(), stored);
            before.push(1); // the quit comes at once
            requests = before.requests;
            messageList = before.messageList;
        }
        AppStore &store = restart(rig);
        Pusher after {store, messages, 7, requests, messageList};
        after.push(0);
        EXPECT_TRUE(rig.notifier.posted.isEmpty());
        after.push(1);
        ASSERT_EQ(rig.notifier.posted.size(), 1);
        EXPECT_EQ(rig.notifier.posted.first().title, after.title(1));
    }
}

// Each event keeps what was seen of it. An event seen here before is judged
// by its own record when it is active again, also when its list was loaded
// by a connect meanwhile (what arrived while the console was away is news at
// the next push); an event never seen here takes the list its connect loaded
// as seen.
TEST(AppStoreLive, EachEventIsJudgedByWhatWasSeenOfIt)
{
    for (const bool messages : {false, true}) {
        SCOPED_TRACE(messages ? "messages" : "requests");
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        // The ids each event's list holds on the service.
        ServedLists lists {rig, {{QStringLiteral("evt1"), {1, 2}}, {QStringLiteral("evt2"), {10, 11, 12}}}};
        lists.serve();
        AppStore &store = liveStore(rig, notifyingSettings());
        const auto connectTo = [&](const QString &id) { lists.connectTo(store, id); };
        // The notifications of a push of the event's list, as "title|body".
        const auto pushed = [&](const QString &id, const QList<qint64> &ids) {
            lists.onService[id] = ids;
            rig.notifier.posted.clear();
            if (messages)
                Q_EMIT store.webSocket()->newMessage(id, ServedLists::messagesOf(ids));
            else
                Q_EMIT store.webSocket()->newRequest(id, ServedLists::requestsOf(ids));
            QStringList told;
            for (const FakeNotifier::Posted &p : std::as_const(rig.notifier.posted))
                told << p.title + QLatin1Char('|') + p.body;
            rig.scheduler->advance(LiveChannelRouter::kMessageWindow * 2);
            return told;
        };
        const auto one = [&](qint64 id) {
            return messages ? localizedString(QStringLiteral("notification_new_message_from_title"))
                                      .arg(QStringLiteral("Guest %1").arg(id))
                                  + QStringLiteral("|words %1").arg(id)
                            : localizedString(QStringLiteral("notification_new_request_title"))
                                  + QStringLiteral("|Artist %1 \u2013 Song %1").arg(id);
        };
        const auto several = [&](int count, qint64 first) {
            return localizedCount(messages ? QStringLiteral("notification_new_messages_title")
                                           : QStringLiteral("notification_new_requests_title"),
                                  count)
                   + (messages ? QStringLiteral("|words %1").arg(first)
                               : QStringLiteral("|Artist %1 \u2013 Song %1").arg(first));
        };

        connectTo(QStringLiteral("evt1")); // never seen here: its loaded list is seen
        EXPECT_EQ(pushed(QStringLiteral("evt1"), {1, 2, 3}), QStringList {one(3)});
        connectTo(QStringLiteral("evt2"));
        EXPECT_EQ(pushed(QStringLiteral("evt2"), {10, 11, 12, 13}), QStringList {one(13)});

        // Back at the first event, two came while the console was away.
        lists.onService[QStringLiteral("evt1")] = {1, 2, 3, 4, 5};
        rig.notifier.posted.clear();
        connectTo(QStringLiteral("evt1"));
        EXPECT_TRUE(rig.notifier.posted.isEmpty()); // a connect announces nothing
        EXPECT_EQ(pushed(QStringLiteral("evt1"), {1, 2, 3, 4, 5, 6}), QStringList {several(3, 4)});
    }
}

// Once a switch made another event active, the previous event's channel
// stays joined until the switch's connect opens the new one: what it pushes
// then names its own event and is dropped. Neither store takes it (both keep
// the active event's lists and label), nothing is announced or marked seen,
// a load of the active event still lands, and the active event's seen record
// keeps its own ids: its next push announces only what is new to it. The
// previous event's record stays as it was, so what it pushed unseen is news
// when it is active again.
TEST(AppStoreLive, ListsPushedByThePreviousEventsChannelAreDropped)
{
    for (const bool messages : {false, true}) {
        SCOPED_TRACE(messages ? "messages" : "requests");
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        rig.api.replyDelay = 10ms;
        ServedLists lists {rig, {{QStringLiteral("evt1"), {1, 2}}, {QStringLiteral("evt2"), {200}}}};
        lists.serve();
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1")), makeSavedEvent(QStringLiteral("evt2"))},
                            rig.prefs());
        AppStore &store = liveStore(rig, notifyingSettings());
        const auto connectTo = [&](const QString &id) { lists.connectTo(store, id); };
        const auto push = [&](const QString &id, const QList<qint64> &ids) {
            rig.notifier.posted.clear();
            if (messages)
                Q_EMIT store.webSocket()->newMessage(id, ServedLists::messagesOf(ids));
            else
                Q_EMIT store.webSocket()->newRequest(id, ServedLists::requestsOf(ids));
            const qsizetype told = rig.notifier.posted.size();
            rig.scheduler->advance(LiveChannelRouter::kMessageWindow * 2);
            return told;
        };
        const auto shown = [&] {
            QList<qint64> ids;
            if (messages) {
                for (const GuestMessage &m : store.messageStore()->messages())
                    ids << m.id;
            } else {
                for (const MusicRequest &r : store.requestStore()->requests())
                    ids << r.id;
            }
            return ids;
        };
        const auto label = [&] { return messages ? store.messageStore()->eventId() : store.requestStore()->eventId(); };
        const auto known = [&] { return messages ? store.knownMessageIds() : store.knownRequestIds(); };

        connectTo(QStringLiteral("evt1"));
        EXPECT_EQ(push(QStringLiteral("evt1"), {1, 2, 3}), 1);
        connectTo(QStringLiteral("evt2"));
        ASSERT_EQ(shown(), QList<qint64> {200});
        ASSERT_EQ(label(), QStringLiteral("evt2"));
        const QSet<qint64> knownBefore = known();
        rig.dj.calls.clear();
        rig.notifier.posted.clear();

        // A reload of evt2 is on its way (its replies wait on the clock) when
        // the previous event's channel pushes its lists.
        lists.onService[QStringLiteral("evt2")] = {200, 201};
        Q_EMIT store.webSocket()->joined();
        if (messages)
            Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), ServedLists::messagesOf({1, 2, 3, 4, 5}));
        else
            Q_EMIT store.webSocket()->newRequest(QStringLiteral("evt1"), ServedLists::requestsOf({1, 2, 3, 4, 5}));
        Q_EMIT store.webSocket()->requestsUpdated(QStringLiteral("evt1"), ServedLists::requestsOf({1, 3, 5}));
        EXPECT_EQ(shown(), QList<qint64> {200});
        EXPECT_EQ(label(), QStringLiteral("evt2"));
        EXPECT_EQ(known(), knownBefore);
        EXPECT_TRUE(rig.notifier.posted.isEmpty());
        EXPECT_TRUE(rig.dj.calls.filter(QStringLiteral("reorder")).isEmpty()) << rig.dj.calls.join(u',').toStdString();
        // Nothing counted as a push of evt2's lists: the reload's land.
        rig.scheduler->advance(1s);
        EXPECT_EQ(shown(), (QList<qint64> {200, 201}));

        // evt2's own next push: what is new to evt2 (its record holds only
        // what its connect loaded) is news, in one notification.
        EXPECT_EQ(push(QStringLiteral("evt2"), {200, 201, 202}), 1);
        EXPECT_EQ(rig.notifier.posted.size() == 1 ? rig.notifier.posted.first().title : QString(),
                  localizedCount(messages ? QStringLiteral("notification_new_messages_title")
                                          : QStringLiteral("notification_new_requests_title"),
                                 2));

        // Back at evt1: what its channel pushed while dropped is news there.
        lists.onService[QStringLiteral("evt1")] = {1, 2, 3, 4, 5};
        connectTo(QStringLiteral("evt1"));
        EXPECT_EQ(push(QStringLiteral("evt1"), {1, 2, 3, 4, 5}), 1);
        EXPECT_EQ(rig.notifier.posted.size() == 1 ? rig.notifier.posted.first().title : QString(),
                  localizedCount(messages ? QStringLiteral("notification_new_messages_title")
                                          : QStringLiteral("notification_new_requests_title"),
                                 2));
    }
}

TEST(AppStoreLive, RequestsUpdatedReordersThePlaylistOnlyWhenConfirmedVotesMove)
{
    const auto C = RequestStatus::confirmed;
    const auto P = RequestStatus::pending;
    const QList<MusicRequest> before {makeRequest(1, C, 3, "2024-05-01T21:00:00Z"), makeRequest(2, P, 1),
                                      makeRequest(-2, C, 1, "2024-05-01T20:00:00Z")};
    const struct {
        const char *name;
        QList<MusicRequest> after;
        bool reorder;
    } cases[] = {
        {"pending becomes confirmed",
         {makeRequest(1, C, 3, "2024-05-01T21:00:00Z"), makeRequest(2, C, 1, "2024-05-01T22:00:00Z"),
          makeRequest(-2, C, 1, "2024-05-01T20:00:00Z")},
         true},
        {"confirmed votes change",
         {makeRequest(1, C, 4, "2024-05-01T21:00:00Z"), makeRequest(2, P, 1), makeRequest(-2, C, 1, "2024-05-01T20:00:00Z")},
         true},
        {"only pending votes change",
         {makeRequest(1, C, 3, "2024-05-01T21:00:00Z"), makeRequest(2, P, 9), makeRequest(-2, C, 1, "2024-05-01T20:00:00Z")},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppStore &store = liveStore(rig);
        store.requestStore()->setRequests(before);
        Q_EMIT store.webSocket()->requestsUpdated(QStringLiteral("evt1"), c.after);
        EXPECT_EQ(store.requestStore()->requests(), c.after);
        EXPECT_EQ(rig.api.calls, QStringList {"fetchEventStats evt1"});
        EXPECT_EQ(rig.dj.calls, c.reorder ? QStringList {"reorderEventPlaylist"} : QStringList {});
        for (const QList<qint64> &handed : rig.dj.confirmedHandedOver)
            EXPECT_FALSE(handed.contains(-2)) << "a demo request reached the DJ software";
        EXPECT_TRUE(store.knownRequestIds().isEmpty());
    }
}

TEST(AppStoreLive, NewMessageNotifiesAndPushesVotes)
{
    AppStoreRig rig;
    AppSettings settings = AppStoreRig::defaultSettings();
    OverlayConfig config;
    config.showNowPlayingVotes = true;
    settings.overlayConfigData = json::encodeToBytes(config);
    AppStore &store = liveStore(rig, settings);
    rig.overlay.running = true;
    DJEvent event;
    event.isActive = true;
    event.nowPlaying = NowPlayingInfo {QStringLiteral("Song"), QStringLiteral("Artist"), QString()};
    store.setEvent(event);

    Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"),
                                         {makeMessage(4, QStringLiteral("👍 Song"), QStringLiteral("track_vote")),
                                          makeMessage(5, QStringLiteral("Hello DJ"))});
    // Both are news, told as one, with the first one's words.
    ASSERT_EQ(rig.notifier.posted.size(), 1);
    EXPECT_EQ(rig.notifier.posted.first().title, localizedCount(QStringLiteral("notification_new_messages_title"), 2));
    EXPECT_EQ(rig.notifier.posted.first().body, QStringLiteral("👍 Song"));
    EXPECT_EQ(store.knownMessageIds(), (QSet<qint64> {4, 5}));
    ASSERT_EQ(rig.overlay.types(), QList<OverlayEventType> {OverlayEventType::nowPlayingVotes});
    EXPECT_EQ(rig.overlay.broadcasts.first().upVotes, 1);
    EXPECT_EQ(rig.overlay.broadcasts.first().downVotes, 0);
}

// Only a guest's new words notify, named by the guest; the DJ's replies and
// broadcasts come back in the same list and stay quiet.
TEST(AppStoreLive, OnlyGuestsMessagesNotifyWithTheGuestsName)
{
    const auto djReply = [](qint64 id, QString text, QString session) {
        GuestMessage m = makeMessage(id, std::move(text));
        m.isDjReply = true;
        m.guestName.clear();
        m.sessionId = std::move(session);
        return m;
    };
    const auto named = [](qint64 id, QString text, QString name) {
        GuestMessage m = makeMessage(id, std::move(text));
        m.guestName = std::move(name);
        return m;
    };
    const QString from = localizedString(QStringLiteral("notification_new_message_from_title"));
    const QString plain = localizedString(QStringLiteral("notification_new_message_title"));
    struct Case {
        const char *name;
        QList<GuestMessage> known;
        QList<GuestMessage> pushed;
        std::optional<FakeNotifier::Posted> expected;
    };
    const Case cases[] = {
        {"guest message", {}, {named(1, QStringLiteral("Hi"), QStringLiteral("Anna"))},
         FakeNotifier::Posted {from.arg(QStringLiteral("Anna")), QStringLiteral("Hi"), false}},
        {"guest without a name", {}, {named(1, QStringLiteral("Hi"), QStringLiteral("  "))},
         FakeNotifier::Posted {plain, QStringLiteral("Hi"), false}},
        {"own reply", {named(1, QStringLiteral("Hi"), QStringLiteral("Anna"))},
         {named(1, QStringLiteral("Hi"), QStringLiteral("Anna")), djReply(2, QStringLiteral("Kommt gleich"), QStringLiteral("s1"))},
         std::nullopt},
        {"broadcast", {}, {djReply(3, QStringLiteral("Letzte Runde!"), QString())}, std::nullopt},
        {"reply before the guest's new message", {},
         {djReply(2, QStringLiteral("Kommt gleich"), QStringLiteral("s1")), named(3, QStringLiteral("Danke"), QStringLiteral("Ömer"))},
         FakeNotifier::Posted {from.arg(QStringLiteral("Ömer")), QStringLiteral("Danke"), false}},
        {"vote", {}, {named(4, QStringLiteral("👍 Song"), QStringLiteral("Bo"))},
         FakeNotifier::Posted {from.arg(QStringLiteral("Bo")), QStringLiteral("👍 Song"), false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppSettings settings = AppStoreRig::defaultSettings();
        settings.notifyOnMessage = true;
        settings.soundEnabled = false;
        AppStore &store = liveStore(rig, settings);
        if (!c.known.isEmpty())
            Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), c.known);
        rig.notifier.posted.clear();
        Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), c.pushed);
        if (!c.expected) {
            EXPECT_TRUE(rig.notifier.posted.isEmpty());
            continue;
        }
        ASSERT_EQ(rig.notifier.posted.size(), 1);
        EXPECT_EQ(rig.notifier.posted.first(), *c.expected);
    }
}

// A flood of guests' messages, one push each: the first notifies at once, the
// rest of each window come as one notification, counted and named by their
// guest (or only counted when several guests wrote). After a quiet window the
// next message notifies at once again.
TEST(AppStoreLive, AFloodOfMessagesIsNotifiedInGroups)
{
    AppStoreRig rig;
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.notifyOnMessage = true;
    settings.soundEnabled = false;
    AppStore &store = liveStore(rig, settings);
    QList<GuestMessage> list;
    const auto push = [&](qint64 id, const QString &name) {
        GuestMessage m = makeMessage(id, QStringLiteral("spam %1").arg(id));
        m.guestName = name;
        list.append(m);
        Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), list);
    };
    const auto titles = [&] {
        QStringList out;
        for (const FakeNotifier::Posted &p : std::as_const(rig.notifier.posted))
            out << p.title;
        return out;
    };
    const QString anna = QStringLiteral("Anna");
    const QString fromAnna = localizedString(QStringLiteral("notification_new_message_from_title")).arg(anna);
    for (qint64 id = 1; id <= 15; ++id)
        push(id, anna);
    EXPECT_EQ(titles(), QStringList {fromAnna});
    rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
    const QString fourteen = localizedCount(QStringLiteral("notification_new_messages_from_title"), 14).arg(anna);
    EXPECT_EQ(titles(), (QStringList {fromAnna, fourteen}));
    EXPECT_EQ(rig.notifier.posted.constLast().body, QStringLiteral("spam 2"));

    push(16, anna);
    push(17, QStringLiteral("Ben"));
    EXPECT_EQ(titles().size(), 2);
    rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
    EXPECT_EQ(titles().constLast(), localizedCount(QStringLiteral("notification_new_messages_title"), 2));
    EXPECT_EQ(rig.notifier.posted.constLast().body, QStringLiteral("spam 16"));

    rig.scheduler->advance(LiveChannelRouter::kMessageWindow); // a quiet window
    push(18, QStringLiteral("Ben"));
    EXPECT_EQ(titles().size(), 4);
    EXPECT_EQ(titles().constLast(), localizedString(QStringLiteral("notification_new_message_from_title")).arg(QStringLiteral("Ben")));
}

// What a window held is told only while it is still news: for the event still
// active, with its notifications still on.
TEST(AppStoreLive, HeldNotificationsLapseWithTheirEventOrSwitch)
{
    const struct {
        const char *name;
        std::function<void(AppStoreRig &)> meanwhile;
        bool told;
    } cases[] = {
        {"nothing changed", [](AppStoreRig &) {}, true},
        {"another event active",
         [](AppStoreRig &rig) { rig.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); }); },
         false},
        {"notifications switched off",
         [](AppStoreRig &rig) {
             rig.settings->update([](AppSettings &s) {
                 s.notifyOnNewRequest = false;
                 s.notifyOnMessage = false;
             });
         },
         false},
    };
    for (const bool messages : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(messages ? "messages, " : "requests, ") + c.name);
            AppStoreRig rig;
            AppStore &store = liveStore(rig, notifyingSettings());
            Pusher pusher {store, messages};
            pusher.push(1); // told at once; the window opens
            pusher.push(2); // held
            c.meanwhile(rig);
            rig.scheduler->advance(LiveChannelRouter::kMessageWindow);
            EXPECT_EQ(rig.notifier.posted.size(), c.told ? 2 : 1);
        }
    }
}

// The application's store owns its clock. The objects it made hold that
// clock and go before it: a message window still open when the store goes is
// cancelled while the clock exists, not on a clock already destroyed.
TEST(AppStoreLive, AStoreGoesWithAMessageWindowOpenBeforeTheClockItOwns)
{
    // Released by the store, the clock is kept (not deleted), so that a later
    // use shows as a change instead of as undefined behaviour.
    ManualScheduler clock;
    std::optional<std::size_t> pendingAtRelease;
    AppStoreRig rig;
    rig.scheduler = std::shared_ptr<ManualScheduler>(&clock, [&pendingAtRelease](ManualScheduler *released) {
        pendingAtRelease = released->pendingCount();
    });
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.notifyOnMessage = true;
    settings.soundEnabled = false;
    AppStore &store = liveStore(rig, settings);
    rig.scheduler.reset(); // the store's is the only reference, as in the application
    const std::size_t before = clock.pendingCount();
    Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), {makeMessage(1, QStringLiteral("Hallo"))});
    ASSERT_EQ(rig.notifier.posted.size(), 1);
    // The message window, and the gathered write of the messages seen.
    ASSERT_EQ(clock.pendingCount(), before + 2) << "no message window opened";

    rig.store.reset();
    ASSERT_TRUE(pendingAtRelease.has_value()) << "the store did not let its clock go";
    EXPECT_EQ(clock.pendingCount(), *pendingAtRelease) << "the clock was used after the store let it go";
}

TEST(AppStoreLive, GuestCountAndNowPlayingReachTheOverlay)
{
    AppStoreRig rig;
    AppStore &store = liveStore(rig, showingGuestsAndTrack());

    // The same count is pushed again but not re-assigned.
    QSignalSpy guests(&store, &AppStore::guestCountChanged);
    Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt1"), 0);
    EXPECT_EQ(guests.count(), 0);
    ASSERT_EQ(rig.overlay.types(), QList<OverlayEventType> {OverlayEventType::guestCount});
    EXPECT_EQ(rig.overlay.broadcasts.first().guestCount, 0);
    rig.overlay.broadcasts.clear();

    const NowPlayingInfo info {QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("now")};
    // No event: nothing is stored, the overlay still shows it.
    Q_EMIT store.webSocket()->nowPlayingChanged(QStringLiteral("evt1"), info);
    EXPECT_FALSE(store.event());
    ASSERT_EQ(rig.overlay.types(), QList<OverlayEventType> {OverlayEventType::nowPlaying});
    EXPECT_EQ(rig.overlay.broadcasts.first().title, QStringLiteral("Song"));
    rig.overlay.broadcasts.clear();

    // An offline event keeps the track but shows nothing.
    DJEvent offline;
    store.setEvent(offline);
    Q_EMIT store.webSocket()->nowPlayingChanged(QStringLiteral("evt1"), info);
    EXPECT_EQ(store.event()->nowPlaying, info);
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
}

TEST(AppStoreLive, PreferencesUpdateWritesTheSavedEvent)
{
    const struct {
        const char *name;
        QJsonObject payload;
        bool voteOnly;
        qint64 threshold;
    } cases[] = {
        {"number turns vote-only on", {{"voteOnlyMode", 2}}, true, 4},
        {"false turns it off", {{"voteOnlyMode", false}}, false, 4},
        {"fractional threshold is ignored", {{"voteOnlyThreshold", 3.5}}, true, 4},
        {"integral threshold", {{"voteOnlyThreshold", 6}, {"voteOnlyMode", "yes"}}, true, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        EventPreferences preferences;
        preferences.voteOnlyMode = true;
        preferences.voteOnlyThreshold = 4;
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), preferences)}, rig.prefs());
        AppStore &store = liveStore(rig);
        Q_EMIT store.webSocket()->preferencesUpdated(QStringLiteral("evt1"), c.payload);
        const EventPreferences after = *SavedEvent::loadAll(rig.prefs()).first().preferences;
        EXPECT_EQ(after.voteOnlyMode, c.voteOnly);
        EXPECT_EQ(after.voteOnlyThreshold, c.threshold);
    }

    // A saved event without preferences gets its effective ones.
    AppStoreRig rig;
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"))}, rig.prefs());
    AppStore &store = liveStore(rig);
    Q_EMIT store.webSocket()->preferencesUpdated(QStringLiteral("evt1"), {});
    const SavedEvent saved = SavedEvent::loadAll(rig.prefs()).first();
    ASSERT_TRUE(saved.preferences);
    EXPECT_EQ(saved.preferences->eventName, QStringLiteral("Saved evt1"));
}

// After a switch the previous event's channel stays joined until the new one
// opens: its guest count, track and preferences are not the active event's.
TEST(AppStoreLive, TheEventStatePushedByThePreviousEventsChannelIsDropped)
{
    AppStoreRig rig;
    EventPreferences preferences;
    preferences.voteOnlyMode = false;
    preferences.voteOnlyThreshold = 4;
    SavedEvent::saveAll(
        {makeSavedEvent(QStringLiteral("evt0"), preferences), makeSavedEvent(QStringLiteral("evt1"), preferences)},
        rig.prefs());
    AppStore &store = liveStore(rig, showingGuestsAndTrack());
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.isActive = true;
    store.setEvent(event);
    QSignalSpy guests(&store, &AppStore::guestCountChanged);
    const auto savedOf = [&](qsizetype index) { return *SavedEvent::loadAll(rig.prefs()).at(index).preferences; };
    const NowPlayingInfo info {QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("now")};
    const QJsonObject voteOnly {{"voteOnlyMode", true}, {"voteOnlyThreshold", 9}};

    Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt0"), 42);
    Q_EMIT store.webSocket()->nowPlayingChanged(QStringLiteral("evt0"), info);
    Q_EMIT store.webSocket()->preferencesUpdated(QStringLiteral("evt0"), voteOnly);
    EXPECT_EQ(guests.count(), 0);
    EXPECT_FALSE(store.event()->nowPlaying);
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    for (const qsizetype index : {0, 1}) {
        EXPECT_FALSE(savedOf(index).voteOnlyMode) << index;
        EXPECT_EQ(savedOf(index).voteOnlyThreshold, 4) << index;
    }

    // The active event's own channel is taken.
    Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt1"), 42);
    Q_EMIT store.webSocket()->nowPlayingChanged(QStringLiteral("evt1"), info);
    Q_EMIT store.webSocket()->preferencesUpdated(QStringLiteral("evt1"), voteOnly);
    EXPECT_EQ(guests.count(), 1);
    EXPECT_EQ(store.event()->nowPlaying, info);
    EXPECT_TRUE(savedOf(1).voteOnlyMode);
    EXPECT_EQ(savedOf(1).voteOnlyThreshold, 9);
    EXPECT_FALSE(savedOf(0).voteOnlyMode);
}

TEST(AppStoreLive, ContestsAndAds)
{
    AppStoreRig rig;
    AppSettings settings = AppStoreRig::defaultSettings();
    OverlayConfig config;
    config.showAdWidget = true;
    config.adWidgetUseOriginalDesign = false;
    settings.overlayConfigData = json::encodeToBytes(config);
    AppStore &store = liveStore(rig, settings);

    Q_EMIT store.webSocket()->contestUpdated({{"contestId", "c1"}});
    Q_EMIT store.webSocket()->contestEntry({{"contestId", "c1"}, {"count", 2}});
    Q_EMIT store.webSocket()->contestWinner({});
    EXPECT_EQ(rig.contests.calls, (QStringList {"updated", "entry", "loadContests"}));
    EXPECT_EQ(rig.ads.calls, QStringList {"fetchAds"});

    rig.ads.active = QUuid::createUuid();
    Q_EMIT store.webSocket()->adShow({{"id", "x"}});
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    Q_EMIT store.webSocket()->adHide();
    EXPECT_FALSE(rig.ads.active);

    EventAd ad;
    ad.name = QStringLiteral("Bar");
    AdDesign design;
    design.headline = QStringLiteral("Drinks");
    design.subtext = QStringLiteral("now");
    design.emoji = QStringLiteral("🍹");
    ad.design = design;
    ASSERT_TRUE(rig.ads.onActivated);
    rig.ads.onActivated(ad, QStringLiteral("evt1")); // not for the overlay
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    ad.showInOverlay = true;
    rig.ads.onActivated(ad, QStringLiteral("evt0")); // shown for an event left since
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    rig.ads.onActivated(ad, QStringLiteral("evt1"));
    ASSERT_EQ(rig.overlay.types(), QList<OverlayEventType> {OverlayEventType::adShow});
    EXPECT_EQ(rig.overlay.broadcasts.first().adHtml, QStringLiteral("themed:🍹Drinks"));

    // Without an active event a contest winner reloads nothing.
    AppStoreRig idle;
    AppStore &idleStore = liveStore(idle, AppSettings());
    Q_EMIT idleStore.webSocket()->contestWinner({});
    EXPECT_TRUE(idle.contests.calls.isEmpty());
    EXPECT_TRUE(idle.ads.calls.isEmpty());
}
