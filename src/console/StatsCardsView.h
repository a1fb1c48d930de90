#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The four statistics cards, in order.
class StatsCardsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatsCardsViewModel)
    Q_PROPERTY(qint64 pendingCount MEMBER m_pending NOTIFY valuesChanged)
    Q_PROPERTY(qint64 confirmedCount MEMBER m_confirmed NOTIFY valuesChanged)
    Q_PROPERTY(qint64 playedCount MEMBER m_played NOTIFY valuesChanged)
    Q_PROPERTY(qint64 guestCount MEMBER m_guests NOTIFY valuesChanged)
    /// Per card: titleKey, value (decimal text), icon, color ("orange", "green", "blue", "purple").
    Q_PROPERTY(QVariantList cards READ cards NOTIFY valuesChanged)
public:
    using QObject::QObject;
    QVariantList cards() const;
Q_SIGNALS:
    void valuesChanged();
private:
    qint64 m_pending = 0;
    qint64 m_confirmed = 0;
    qint64 m_played = 0;
    qint64 m_guests = 0;
};

} // namespace jukora::console
