#include "ListHold.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace jukora::ui {

ListHold::ListHold(QObject *parent)
    : QObject(parent)
    , m_doubleClickMs(QGuiApplication::styleHints()->mouseDoubleClickInterval())
{
    m_clock.start();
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
    m_rows = rows;
    applyHold();
    Q_EMIT rowsChanged();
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

void ListHold::pressed(const QVariant &key, int place)
{
    pressedAt(key, place, m_clock.elapsed());
}

void ListHold::pressedAt(const QVariant &key, int place, qint64 atMs)
{
    const bool secondOfDouble = m_acted && atMs - m_acted->atMs < m_doubleClickMs
                             && (m_acted->place == place || m_acted->key == key);
    m_press = Press {key, place, atMs, !secondOfDouble};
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
