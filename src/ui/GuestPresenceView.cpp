/*
 * Stores the guest counts through one shared setter that signals only when a value really changes.
 */
#include "GuestPresenceView.h"

namespace jukora::ui {

GuestPresenceView::GuestPresenceView(QObject *parent)
    : QObject(parent)
{
}

void GuestPresenceView::assign(int &field, int value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT countsChanged();
}

} // namespace jukora::ui

#include "moc_GuestPresenceView.cpp"
