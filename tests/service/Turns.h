#pragma once

#include "service/FairTurns.h"

// Takes the next turn and says what it took: the ticket it went to (0 when
// none waits), charged `tookNs`.
inline quint64 takeTurn(FairTurns &turns, qint64 tookNs)
{
    const quint64 ticket = turns.next();
    if (ticket != 0)
        turns.spent(tookNs);
    return ticket;
}
