#pragma once

#include "RowListModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace jukora::ui {

// The rule of a list the DJ acts on while it changes.
//
// While the pointer is over the list (`held`), its rows hold still
// (RowListModel::setHeld); what changed meanwhile shows once the pointer has
// left. Over the list means where the pointer is, not only what the hover
// events say: a notice, a tooltip or another window passing over the list
// ends its hover while the pointer rests where it was. So when the hover
// ends, and every kPointerPollMs while the list is held without it, the
// pointer's position is read against the list's rectangle (`area`); the hold
// ends kLeaveGraceMs after the pointer was first seen outside.
//
// A press acts on the row it began on, never on one that came to its place
// since: a row's buttons call `pressed(key, place)` when the press begins and
// act only when `acts(key)` says so at the click. A press on a place whose row
// changed within the last kMovedPressMs acts on nothing (the row under the
// pointer is not the one the DJ aimed at); the row flashes (`pressRefused`).
// A row that moved on screen without changing its place in the list (a row
// above it grew or shrank) counts as changed too: its layout says so with
// `rowShifted(key)` (RowPressFlash does, for the row it lies over).
// The second press of a double-click (within the platform's interval, at the
// place of the press that acted or on its row) acts on nothing, so a
// double-click acts once.
class ListHold : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(jukora::ui::CountedListModel *rows READ rows WRITE setRows NOTIFY rowsChanged) // the list held
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)                   // the list's rectangle
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY
                   hoveredChanged)                     // the list's hover events say the pointer is over it
    Q_PROPERTY(bool held READ held NOTIFY heldChanged) // the rows hold still

public:
    // How often the pointer's position is read while the list is held without hover.
    static constexpr int kPointerPollMs = 100;
    // How long the hold outlasts the pointer's leaving.
    static constexpr int kLeaveGraceMs = 500;
    // How long a press on a place whose row changed acts on nothing.
    static constexpr int kMovedPressMs = 400;

    // A monotonic clock in milliseconds.
    using Clock = std::function<qint64()>;

    explicit ListHold(QObject *parent = nullptr);
    ListHold(Clock clock, QObject *parent);
    ~ListHold() override;

    CountedListModel *rows() const { return m_rows; }
    void setRows(CountedListModel *rows);
    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    bool held() const { return m_held; }

    // Reads where the pointer is and holds or lets go accordingly (done when
    // the hover ends and by the poll while held without it).
    void checkPointer();

    // A press began on the row with `key` at `place` (its index in the list).
    Q_INVOKABLE void pressed(const QVariant &key, int place);
    // The row with `key` moved on screen since it was drawn: a press on it
    // within kMovedPressMs was aimed at another row.
    Q_INVOKABLE void rowShifted(const QVariant &key);
    // At the click: whether the press that began last may act on the row with
    // `key`; it was on that row, its row had not just moved under the pointer,
    // and it was no double-click's second press. Each press acts at most once;
    // a click that no press began acts.
    Q_INVOKABLE bool acts(const QVariant &key);

    // The platform's double-click interval unless set.
    int doubleClickInterval() const { return m_doubleClickMs; }
    void setDoubleClickInterval(int ms) { m_doubleClickMs = ms; }
    // kMovedPressMs unless set.
    void setMovedPressInterval(int ms) { m_movedPressMs = ms; }

Q_SIGNALS:
    void rowsChanged();
    void areaChanged();
    void hoveredChanged();
    void heldChanged();
    // A press on the row with `key` acts on nothing: its row had just come under the pointer.
    void pressRefused(const QVariant &key);

private:
    struct Press {
        QVariant key;
        int place = -1;
        qint64 atMs = 0;
        bool mayAct = false;
    };

    bool pointerOverArea() const;
    void setHeld(bool held);
    void applyHold();
    // The rows' keys by place, and when each place's row last changed.
    void noteRowsMoved();

    QPointer<CountedListModel> m_rows;
    QList<QMetaObject::Connection> m_rowConnections;
    QPointer<QQuickItem> m_area;
    bool m_hovered = false;
    bool m_held = false;
    std::optional<qint64> m_outsideSinceMs; // the pointer was first seen outside, the hover ended
    QTimer m_poll;
    QList<QVariant> m_keys;              // the rows' keys by place, as last seen
    QHash<int, qint64> m_placeChangedAt; // places whose row changed, and when
    std::optional<Press> m_press;        // the press that began last, until it acts
    std::optional<Press> m_acted;        // the last press that acted
    QElapsedTimer m_elapsed;
    Clock m_clock;
    int m_doubleClickMs;
    int m_movedPressMs = kMovedPressMs;
};

} // namespace jukora::ui
