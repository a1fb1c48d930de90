#include "ListHold.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QStyleHints>

namespace jukora::ui {

ListHold::ListHold(QObject *parent)
    : ListHold(Clock(), parent)
{
}

ListHold::ListHold(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_doubleClickMs(QGuiApplication::styleHints()->mouseDoubleClickInterval())
{
    if (!m_clock) {
        m_elapsed.start();
        m_clock = [this] { return m_elapsed.elapsed(); };
    }
    m_poll.setInterval(kPointerPollMs);
    connect(&m_poll, &QTimer::timeout, this, &ListHold::checkPointer);
}

ListHold::~ListHold()
{
    // A list that outlives its layout is no longer under the pointer.
    if (m_rows && m_held)
        m_rows->setHeld(false);
}

void ListHold::setRows(CountedListModel *rows)
{
    if (m_rows == rows)
        return;
    if (m_rows && m_held)
        m_rows->setHeld(false);
    for (const QMetaObject::Connection &connection : std::as_const(m_rowConnections))
        disconnect(connection);
    m_rowConnections.clear();
    m_rows = rows;
    m_keys.clear();
    m_placeChangedAt.clear();
    if (rows) {
        m_rowConnections = {
            connect(rows, &QAbstractItemModel::modelReset, this, &ListHold::noteRowsMoved),
            connect(rows, &QAbstractItemModel::layoutChanged, this, &ListHold::noteRowsMoved),
            connect(rows, &QAbstractItemModel::rowsInserted, this, &ListHold::noteRowsMoved),
            connect(rows, &QAbstractItemModel::rowsRemoved, this, &ListHold::noteRowsMoved),
            connect(rows, &QAbstractItemModel::rowsMoved, this, &ListHold::noteRowsMoved),
        };
        for (int row = 0; row < rows->count(); ++row)
            m_keys.append(rows->keyAt(row));
    }
    applyHold();
    Q_EMIT rowsChanged();
}

void ListHold::setArea(QQuickItem *area)
{
    if (m_area == area)
        return;
    m_area = area;
    Q_EMIT areaChanged();
}

void ListHold::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged();
    checkPointer();
}

bool ListHold::pointerOverArea() const
{
    if (!m_area || !m_area->isVisible() || !m_area->window() || !m_area->window()->isVisible())
        return false;
    const QPointF at = m_area->mapFromGlobal(QCursor::pos());
    return m_area->contains(at);
}

void ListHold::checkPointer()
{
    if (m_hovered || pointerOverArea()) {
        m_outsideSinceMs.reset();
        setHeld(true);
    } else if (m_held) {
        const qint64 now = m_clock();
        if (!m_outsideSinceMs)
            m_outsideSinceMs = now;
        if (now - *m_outsideSinceMs >= kLeaveGraceMs) {
            m_outsideSinceMs.reset();
            setHeld(false);
        }
    }
    // Only the hover events' silence needs the poll: they say when the pointer comes back.
    const bool poll = m_held && !m_hovered;
    if (poll && !m_poll.isActive())
        m_poll.start();
    else if (!poll)
        m_poll.stop();
}

void ListHold::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    applyHold();
    Q_EMIT heldChanged();
}

void ListHold::applyHold()
{
    if (m_rows)
        m_rows->setHeld(m_held);
}

void ListHold::noteRowsMoved()
{
    if (!m_rows)
        return;
    const qint64 now = m_clock();
    QList<QVariant> keys;
    keys.reserve(m_rows->count());
    for (int row = 0; row < m_rows->count(); ++row)
        keys.append(m_rows->keyAt(row));
    // A place that showed a row and shows another (or none) now; a row on a
    // place that was empty came under no aim.
    for (qsizetype place = 0; place < m_keys.size(); ++place) {
        if (keys.value(place) != m_keys.at(place))
            m_placeChangedAt.insert(int(place), now);
    }
    m_keys = std::move(keys);
    // Places long settled are forgotten.
    m_placeChangedAt.removeIf([now, this](const auto &entry) { return now - entry.value() >= m_movedPressMs; });
}

void ListHold::rowShifted(const QVariant &key)
{
    const qsizetype place = m_keys.indexOf(key);
    if (place >= 0)
        m_placeChangedAt.insert(int(place), m_clock());
}

void ListHold::pressed(const QVariant &key, int place)
{
    const qint64 now = m_clock();
    const bool secondOfDouble
        = m_acted && now - m_acted->atMs < m_doubleClickMs && (m_acted->place == place || m_acted->key == key);
    const auto changed = m_placeChangedAt.constFind(place);
    const bool justMoved = changed != m_placeChangedAt.cend() && now - *changed < m_movedPressMs;
    m_press = Press {key, place, now, !secondOfDouble && !justMoved};
    if (justMoved)
        Q_EMIT pressRefused(key);
}

bool ListHold::acts(const QVariant &key)
{
    // A click without a press (the keyboard, assistive tools) points at no place.
    if (!m_press)
        return true;
    const Press press = *std::exchange(m_press, std::nullopt);
    if (!press.mayAct || press.key != key)
        return false;
    m_acted = press;
    return true;
}

} // namespace jukora::ui

#include "moc_ListHold.cpp"

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_RowListModel.cpp"
