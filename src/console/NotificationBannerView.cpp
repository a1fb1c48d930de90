/*
 * Turns the store's banner notifications into the list of maps QML draws, leaving out those closed
 * here. A new store, or its change signal, leads to refresh(), which skips the ids in m_dismissed,
 * words each notice through shownNotice(), checks its link through downloadUrl() and emits
 * bannersChanged() only when the list differs. dismiss() starts a coroutine that awaits markRead()
 * on the store, then adds the id to m_dismissed and refreshes.
 */
#include "NotificationBannerView.h"

#include "model/LocalizedString.h"

#include <QRegularExpression>

namespace jukora::console {

NotificationBannerView::NotificationBannerView(QObject *parent)
    : QObject(parent)
{
}

void NotificationBannerView::setStore(live::NotificationStore *store)
{
    if (m_store == store)
        return;
    // The old store may live on, so its connection has to go; otherwise its changes would still
    // run refresh() here.
    disconnect(m_connection);
    m_store = store;
    if (m_store)
        m_connection = connect(m_store, &live::NotificationStore::notificationsChanged, this,
                               &NotificationBannerView::refresh);
    Q_EMIT storeChanged();
    refresh();
}

QUrl NotificationBannerView::downloadUrl(const std::optional<QString> &actionUrl)
{
    if (!actionUrl || actionUrl->isEmpty())
        return {};
    const QUrl url(*actionUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

NotificationBannerView::ShownNotice NotificationBannerView::shownNotice(const DJNotification &notification)
{
    // The web service words an automatic ban the same in every language:
    // "Guest banned automatically" / "A guest device sent too many <messages
    // or requests> and is banned for <n> minutes."
    if (notification.type == QLatin1String("auto_ban") && notification.title == QLatin1String("Guest banned automatically")) {
        // Static, so the pattern is built once. The whole message has to match, and nine digits at
        // most keep the count well inside qint64. A message worded otherwise falls through to the
        // text as sent.
        static const QRegularExpression worded(QStringLiteral(
            R"(^A guest device sent too many (messages|requests) and is banned for (\d{1,9}) minutes\.$)"));
        const QRegularExpressionMatch match = worded.match(notification.message);
        if (match.hasMatch()) {
            const QString key = match.captured(1) == QLatin1String("messages") ? QStringLiteral("notice_auto_ban_messages")
                                                                                : QStringLiteral("notice_auto_ban_requests");
            return {localizedString(QStringLiteral("notice_auto_ban_title")),
                    localizedCount(key, match.captured(2).toLongLong())};
        }
    }
    return {notification.title, notification.message};
}

void NotificationBannerView::refresh()
{
    QVariantList banners;
    if (m_store) {
        for (const DJNotification &notification : m_store->bannerNotification()) {
            if (m_dismissed.contains(notification.id))
                continue;
            const bool error = notification.severity == QLatin1String("error");
            const ShownNotice shown = shownNotice(notification);
            banners.append(QVariantMap {
                {QStringLiteral("id"), notification.id},
                {QStringLiteral("title"), shown.title},
                {QStringLiteral("message"), shown.message},
                {QStringLiteral("severity"), notification.severity},
                {QStringLiteral("icon"), error ? QStringLiteral("exclamationmark.triangle.fill")
                                               : QStringLiteral("exclamationmark.circle.fill")},
                {QStringLiteral("downloadUrl"), downloadUrl(notification.actionUrl).toString()},
            });
        }
    }
    if (banners == m_banners)
        return;
    m_banners = banners;
    Q_EMIT bannersChanged();
}

void NotificationBannerView::dismiss(qint64 id)
{
    dismissNotification(id);
}

QCoro::Task<> NotificationBannerView::dismissNotification(qint64 id)
{
    // The view can be destroyed while the call is awaited, so self is tested before a member is
    // touched again.
    QPointer<NotificationBannerView> self(this);
    QPointer<live::NotificationStore> store(m_store);
    if (!store)
        co_return;
    // markRead() takes a whole notification; only the id is filled in here.
    DJNotification notification;
    notification.id = id;
    co_await store->markRead(notification);
    if (!self)
        co_return;
    // The id stays in the set as long as this view lives, so a later list that still holds the
    // notice does not bring its banner back.
    m_dismissed.insert(id);
    refresh();
}

} // namespace jukora::console

#include "moc_NotificationBannerView.cpp"
