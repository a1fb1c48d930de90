/*
 * Grants or refuses body bytes at once against one shared ceiling, never waiting.
 */
#include "BodyBudget.h"

bool BodyBudget::tryReserve(qint64 bytes, qint64 holderBytes)
{
    const qint64 room = holderBytes > m_small ? m_max - m_kept : m_max;
    // With max 100, kept 20 and used 70, a large holder can get 10 more bytes and a small one 30.
    if (bytes < 0 || bytes > room - m_used)
        return false;
    m_used += bytes;
    return true;
}
