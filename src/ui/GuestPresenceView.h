#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The event's guest count, and from 50 guests with at least one active guest
// the split into active, idle and hidden. The counts are QML's `int`, a type
// the layouts' checks know.
class GuestPresenceView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GuestPresenceViewModel)
    Q_PROPERTY(int total READ total WRITE setTotal NOTIFY countsChanged)
    Q_PROPERTY(int active READ active WRITE setActive NOTIFY countsChanged)
    Q_PROPERTY(int idle READ idle WRITE setIdle NOTIFY countsChanged)
    Q_PROPERTY(int hidden READ hidden WRITE setHidden NOTIFY countsChanged)
    /// The active/idle/hidden split shows.
    Q_PROPERTY(bool showsBreakdown READ showsBreakdown NOTIFY countsChanged)

public:
    static constexpr int kBreakdownThreshold = 50;

    explicit GuestPresenceView(QObject *parent = nullptr);

    int total() const { return m_total; }
    int active() const { return m_active; }
    int idle() const { return m_idle; }
    int hidden() const { return m_hidden; }
    void setTotal(int value) { assign(m_total, value); }
    void setActive(int value) { assign(m_active, value); }
    void setIdle(int value) { assign(m_idle, value); }
    void setHidden(int value) { assign(m_hidden, value); }
    bool showsBreakdown() const { return m_total >= kBreakdownThreshold && m_active >= 1; }

Q_SIGNALS:
    void countsChanged();

private:
    void assign(int &field, int value);

    int m_total = 0;
    int m_active = 0;
    int m_idle = 0;
    int m_hidden = 0;
};

} // namespace jukora::ui
