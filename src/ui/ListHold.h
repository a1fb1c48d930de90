#pragma once

#include "RowListModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::ui {

// The rule of a list the DJ acts on while it changes.
//
// While the pointer is over the list (`held`), its rows hold still
// (RowListModel::setHeld); what changed meanwhile shows once the pointer
// leaves. A press acts on the row it began on, never on one that came to its
// place since: a row's buttons call `pressed(key, place)` when the press
// begins and act only when `acts(key)` says so at the click. The second press
// of a double-click (within the platform's interval, at the place of the
// press that acted or on its row) acts on nothing, so a double-click acts once.
class ListHold : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(jukora::ui::CountedListModel *rows READ rows WRITE setRows NOTIFY rowsChanged) // the list held
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)                         // the pointer is over the list

public:
    explicit ListHold(QObject *parent = nullptr);
    ~ListHold() override;

    CountedListModel *rows() const { return m_rows; }
    void setRows(CountedListModel *rows);
    bool held() const { return m_held; }
    void setHeld(bool held);

    // A press began on the row with `key` at `place` (its index in the list).
    Q_INVOKABLE void pressed(const QVariant &key, int place);
    // The same, at `atMs` on a monotonic clock in milliseconds.
    void pressedAt(const QVariant &key, int place, qint64 atMs);
    // At the click: whether the press that began last may act on the row with
    // `key`; it was on that row and was no double-click's second press. Each
    // press acts at most once; a click that no press began acts.
    Q_INVOKABLE bool acts(const QVariant &key);

    // The platform's double-click interval unless set.
    int doubleClickInterval() const { return m_doubleClickMs; }
    void setDoubleClickInterval(int ms) { m_doubleClickMs = ms; }

Q_SIGNALS:
    void rowsChanged();
    void heldChanged();

private:
    struct Press {
        QVariant key;
        int place = -1;
        qint64 atMs = 0;
        bool mayAct = false;
    };

    void applyHold();

    QPointer<CountedListModel> m_rows;
    bool m_held = false;
    std::optional<Press> m_press; // the press that began last, until it acts
    std::optional<Press> m_acted; // the last press that acted
    QElapsedTimer m_clock;
    int m_doubleClickMs;
};

} // namespace jukora::ui
