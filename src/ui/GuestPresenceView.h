#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The event's guest count, and from 50 guests with at least one active guest
// the split into active, idle and hidden.
class GuestPresenceView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GuestPresenceViewModel)
    Q_PROPERTY(qint64 total READ total WRITE setTotal NOTIFY countsChanged)
    Q_PROPERTY(qint64 active READ active WRITE setActive NOTIFY countsChanged)
    Q_PROPERTY(qint64 idle READ idle WRITE setIdle NOTIFY countsChanged)
    Q_PROPERTY(qint64 hidden READ hidden WRITE setHidden NOTIFY countsChanged)
    /// The active/idle/hidden split shows.
    Q_PROPERTY(bool showsBreakdown READ showsBreakdown NOTIFY countsChanged)

public:
    static constexpr qint64 kBreakdownThreshold = 50;

    explicit GuestPresenceView(QObject *parent = nullptr);

    qint64 total() const { return m_total; }
    qint64 active() const { return m_active; }
    qint64 idle() const { return m_idle; }
    qint64 hidden() const { return m_hidden; }
    void setTotal(qint64 value) { assign(m_total, value); }
    void setActive(qint64 value) { assign(m_active, value); }
    void setIdle(qint64 value) { assign(m_idle, value); }
    void setHidden(qint64 value) { assign(m_hidden, value); }
    bool showsBreakdown() const { return m_total >= kBreakdownThreshold && m_active >= 1; }

Q_SIGNALS:
    void countsChanged();

private:
    void assign(qint64 &field, qint64 value);

    qint64 m_total = 0;
    qint64 m_active = 0;
    qint64 m_idle = 0;
    qint64 m_hidden = 0;
};

} // namespace jukora::ui
