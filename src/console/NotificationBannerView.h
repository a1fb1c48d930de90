#pragma once

#include "live/NotificationStore.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora::console {

// The web service's unread warnings and errors as banners, each with its
// optional "Download" link and a close button that marks it read.
class NotificationBannerView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NotificationBannerViewModel)
    Q_PROPERTY(jukora::live::NotificationStore *store READ store WRITE setStore NOTIFY storeChanged)
    /// Per banner: id, title, message, severity, icon, downloadUrl (empty: no button).
    Q_PROPERTY(QVariantList banners READ banners NOTIFY bannersChanged)

public:
    explicit NotificationBannerView(QObject *parent = nullptr);

    live::NotificationStore *store() const { return m_store; }
    void setStore(live::NotificationStore *store);
    QVariantList banners() const { return m_banners; }
    const QSet<qint64> &dismissed() const { return m_dismissed; }

    // The action link of a notice as a button target: only an http or https
    // address with a host; anything else gives no button.
    static QUrl downloadUrl(const std::optional<QString> &actionUrl);

    // The title and text a banner shows: the notices our web service words
    // itself in English (an automatic ban) in the interface language, any
    // other as the service sent it.
    struct ShownNotice {
        QString title;
        QString message;
        bool operator==(const ShownNotice &) const = default;
    };
    static ShownNotice shownNotice(const DJNotification &notification);

    // Words the banners again, after a change of the interface language.
    Q_INVOKABLE void reword() { refresh(); }

    // The close button: marks the notice read, then hides it here whatever the answer.
    Q_INVOKABLE void dismiss(qint64 id);
    QCoro::Task<> dismissNotification(qint64 id);

Q_SIGNALS:
    void storeChanged();
    void bannersChanged();

private:
    void refresh();

    QPointer<live::NotificationStore> m_store;
    QMetaObject::Connection m_connection;
    QSet<qint64> m_dismissed;
    QVariantList m_banners;
};

} // namespace jukora::console
