#pragma once

#include <QHash>
#include <QString>

#include <algorithm>

// Requests that wait their address's turn are queued per address as tickets;
// `ticketKey` says whose queue holds a ticket. A ticket whose connection
// closed leaves both; true when it was still queued.
template <typename Addresses>
bool dropWaitingTicket(Addresses &addresses, QHash<quint64, QString> &ticketKey, quint64 ticket)
{
    const auto key = ticketKey.find(ticket);
    if (key == ticketKey.end())
        return false;
    const auto it = addresses.find(key.value());
    ticketKey.erase(key);
    if (it == addresses.end())
        return false;
    auto &queue = it->queue;
    const auto found = std::find(queue.begin(), queue.end(), ticket);
    if (found == queue.end())
        return false;
    queue.erase(found);
    return true;
}
