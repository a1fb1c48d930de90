#include "NotificationBannerView.h"

namespace jukora::console {

NotificationBannerView::NotificationBannerView(QObject *parent)
    : QObject(parent)
{
}

void NotificationBannerView::setStore(live::NotificationStore *store)
{
    if (m_store == store)
        return;
    disconnect(m_connection);
    m_store = store;
    if (m_store)
        m_connection = connect(m_store, &live::NotificationStore::notificationsChanged, this,
                               &NotificationBannerView::refresh);
    emit storeChanged();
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

void NotificationBannerView::refresh()
{
    QVariantList banners;
    if (m_store) {
        for (const DJNotification &notification : m_store->bannerNotification()) {
            if (m_dismissed.contains(notification.id))
                continue;
            const bool error = notification.severity == QLatin1String("error");
            banners.append(QVariantMap {
                {QStringLiteral("id"), notification.id},
                {QStringLiteral("title"), notification.title},
                {QStringLiteral("message"), notification.message},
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
    emit bannersChanged();
}

void NotificationBannerView::dismiss(qint64 id)
{
    dismissNotification(id);
}

QCoro::Task<> NotificationBannerView::dismissNotification(qint64 id)
{
    QPointer<NotificationBannerView> self(this);
    QPointer<live::NotificationStore> store(m_store);
    if (!store)
        co_return;
    DJNotification notification;
    notification.id = id;
    co_await store->markRead(notification);
    if (!self)
        co_return;
    m_dismissed.insert(id);
    refresh();
}

} // namespace jukora::console

#include "moc_NotificationBannerView.cpp"
