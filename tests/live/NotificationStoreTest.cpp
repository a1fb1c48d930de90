/*
 * Tests how NotificationStore turns service replies into its list, unread count, error text and
 * change signals. Each test puts a reply into a fake service, runs the coroutine to its end with
 * waitFor, then compares the store's state with what the fake recorded. The list and the unread
 * count come separately from the service, so many replies here carry a count that does not match
 * their notices, which shows which of the two a result was taken from.
 */
#include "live/NotificationStore.h"

#include "platform/Log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using webservice::APIError;
using webservice::ApiResult;
using webservice::ApiStatus;

namespace {

// Answers with whatever the test put in place and notes what it was asked.
class FakeNotificationsApi : public NotificationsApi {
public:
    QCoro::Task<ApiResult<DJNotificationsResponse>> fetchNotifications() override
    {
        // Reads the store while its fetch is waiting for this reply, the only moment at which the
        // intermediate state can be seen. Tests that leave the pointer null skip it.
        if (store) {
            loadingDuringFetch = store->isLoading();
            errorDuringFetch = store->lastError();
        }
        co_return fetchResult;
    }

    QCoro::Task<ApiStatus> markNotificationRead(qint64 notificationId) override
    {
        // Noted before answering, so calls that are set to fail are recorded as well.
        markedIds.append(notificationId);
        co_return markResult;
    }

    // Set after construction, since the store needs the api first.
    NotificationStore *store = nullptr;
    // Fetching fails until a test supplies a reply, while marking succeeds by default.
    ApiResult<DJNotificationsResponse> fetchResult = APIError::unknownError();
    ApiStatus markResult = webservice::Done {};
    QList<qint64> markedIds;
    bool loadingDuringFetch = false;
    std::optional<QString> errorDuringFetch;
};

DJNotification notice(qint64 id, const char *severity, bool isRead = false)
{
    DJNotification n;
    n.id = id;
    n.severity = QString::fromUtf8(severity);
    n.isRead = isRead;
    n.title = QStringLiteral("Notice %1").arg(id);
    return n;
}

QList<qint64> ids(const QList<DJNotification> &notices)
{
    QList<qint64> out;
    for (const DJNotification &n : notices)
        out.append(n.id);
    return out;
}

} // namespace

TEST(NotificationStore, FetchStoresTheReplyOrKeepsThePreviousOnFailure)
{
    FakeNotificationsApi api;
    NotificationStore store(api);
    api.store = &store;
    // Attached before the first fetch, so it counts both changes: to true at the start and back to
    // false at the end.
    QSignalSpy loading(&store, &NotificationStore::isLoadingChanged);

    api.fetchResult = DJNotificationsResponse {{notice(1, "info"), notice(2, "error")}, 5};
    QCoro::waitFor(store.fetch());
    EXPECT_TRUE(api.loadingDuringFetch);
    EXPECT_EQ(ids(store.notifications()), (QList<qint64> {1, 2}));
    EXPECT_EQ(store.unreadCount(), 5); // the service's count, not recounted
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(loading.count(), 2);
    EXPECT_EQ(store.lastError(), std::nullopt);

    log::Capture capture;
    // A failed fetch replaces only the error; the two notices and the count of 5 stay from the
    // fetch before.
    api.fetchResult = APIError::serverError(500);
    QCoro::waitFor(store.fetch());
    EXPECT_EQ(ids(store.notifications()), (QList<qint64> {1, 2}));
    EXPECT_EQ(store.unreadCount(), 5);
    EXPECT_FALSE(store.isLoading());
    const QString text = webservice::ApiFailure(APIError::serverError(500)).localizedDescription();
    EXPECT_EQ(store.lastError(), text);
    // The same text must be readable through the Qt property system, by name.
    EXPECT_EQ(store.property("lastError").toString(), text);
    EXPECT_TRUE(capture.contains(QStringLiteral("[NotificationStore] Error fetching notifications: ")
                                 + APIError::serverError(500).logText()));

    // The next fetch clears the error as it starts.
    api.fetchResult = DJNotificationsResponse {{}, 0};
    QCoro::waitFor(store.fetch());
    // The fake took this value before replying, so it shows the error was gone before the outcome
    // was known, not cleared by the success.
    EXPECT_EQ(api.errorDuringFetch, std::nullopt);
    // With no error the property reads as a null variant, not as an empty string.
    EXPECT_TRUE(store.property("lastError").isNull());
    EXPECT_TRUE(store.notifications().isEmpty());
}

TEST(NotificationStore, BannerShowsUnreadWarningsAndErrorsUntilMarkedRead)
{
    FakeNotificationsApi api;
    NotificationStore store(api);
    // Only 1 and 6 qualify: 2 is info, 3 differs in letter case, 4 is already read and 5 has a
    // severity the banner does not take. The count of 1 is lower than the unread notices, so two
    // marks would push it below zero.
    api.fetchResult = DJNotificationsResponse {{notice(1, "warning"), notice(2, "info"), notice(3, "Error"),
                                                notice(4, "error", true), notice(5, "critical"), notice(6, "error")},
                                               1};
    QCoro::waitFor(store.fetch());
    EXPECT_EQ(ids(store.bannerNotification()), (QList<qint64> {1, 6}));

    QSignalSpy changed(&store, &NotificationStore::notificationsChanged);
    // The severity passed in differs from the stored one, so the match must rest on the id alone.
    QCoro::waitFor(store.markRead(notice(6, "ignored")));
    EXPECT_EQ(api.markedIds, QList<qint64> {6});
    EXPECT_EQ(ids(store.bannerNotification()), QList<qint64> {1});
    EXPECT_TRUE(store.notifications()[5].isRead);
    EXPECT_EQ(store.notifications().size(), 6); // kept, only marked
    EXPECT_EQ(store.unreadCount(), 0);
    EXPECT_EQ(changed.count(), 1);

    // The count never drops below 0.
    QCoro::waitFor(store.markRead(notice(1, "warning")));
    // Notice 1 was still unread and is marked now, yet the count stays at 0 instead of going to
    // -1.
    EXPECT_EQ(store.unreadCount(), 0);
    EXPECT_TRUE(store.bannerNotification().isEmpty());
}

TEST(NotificationStore, ANoticeCountsOnceAndAnEqualListNotifiesNoOne)
{
    FakeNotificationsApi api;
    NotificationStore store(api);
    api.fetchResult = DJNotificationsResponse {{notice(1, "error"), notice(2, "warning", true)}, 5};
    QCoro::waitFor(store.fetch());
    QSignalSpy changed(&store, &NotificationStore::notificationsChanged);

    // A notice already read, or read twice over, lowers the count once at most.
    QCoro::waitFor(store.markRead(notice(2, "warning")));
    // Notice 2 came as read, so the count stays at 5 and no signal is sent, though the service is
    // still told.
    EXPECT_EQ(store.unreadCount(), 5);
    EXPECT_EQ(changed.count(), 0);
    QCoro::waitFor(store.markRead(notice(1, "error")));
    QCoro::waitFor(store.markRead(notice(1, "error")));
    EXPECT_EQ(api.markedIds, (QList<qint64> {2, 1, 1}));
    // From 5 to 4 by the first mark of notice 1; the second finds it read already.
    EXPECT_EQ(store.unreadCount(), 4);
    EXPECT_EQ(changed.count(), 1);

    // A fetch that brings the same notices changes nothing observers see.
    const QList<DJNotification> current = store.notifications();
    // Copied from the store after the marks, so notice 1 is read in it and the list compares
    // equal.
    api.fetchResult = DJNotificationsResponse {current, 4};
    QCoro::waitFor(store.fetch());
    EXPECT_EQ(changed.count(), 1);
    api.fetchResult = DJNotificationsResponse {{notice(3, "info")}, 4};
    QCoro::waitFor(store.fetch());
    // The count is 4 again, so it is the different list that sends the signal.
    EXPECT_EQ(changed.count(), 2);
}

TEST(NotificationStore, MarkReadChangesNothingLocallyWhenItFailsOrTheNoticeIsGone)
{
    FakeNotificationsApi api;
    NotificationStore store(api);
    api.fetchResult = DJNotificationsResponse {{notice(1, "error")}, 3};
    QCoro::waitFor(store.fetch());
    QSignalSpy changed(&store, &NotificationStore::notificationsChanged);

    log::Capture capture;
    // The service's refusal must leave the notice unread, so the local mark may only follow a
    // successful answer.
    api.markResult = APIError::notFound();
    QCoro::waitFor(store.markRead(notice(1, "error")));
    EXPECT_FALSE(store.notifications()[0].isRead);
    EXPECT_EQ(store.unreadCount(), 3);
    // Unlike a failed fetch, a failed mark is only logged and does not set lastError.
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_TRUE(capture.contains(QStringLiteral("[NotificationStore] Error marking notification read: ")
                                 + APIError::notFound().logText()));

    api.markResult = webservice::Done {};
    // The service accepts id 99, but the list has no such notice, so the count stays at 3 and no
    // signal is sent.
    QCoro::waitFor(store.markRead(notice(99, "error")));
    EXPECT_EQ(api.markedIds, (QList<qint64> {1, 99}));
    EXPECT_EQ(store.unreadCount(), 3);
    EXPECT_EQ(changed.count(), 0);
}
