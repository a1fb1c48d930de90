/*
 * Builds a filtered copy of the request before taking the lock, so the mutex covers just the trim
 * and the append.
 */
#include "RequestJournal.h"

void RequestJournal::record(const HttpRequest &request)
{
    if (!m_enabled)
        return;
    Entry entry;
    entry.method = request.method;
    entry.path = request.path;
    entry.query = request.query.toString(QUrl::FullyEncoded);
    for (const auto &h : request.headers) {
        if (h.first == "authorization")
            entry.hadAuthorization = true;
        if (h.first == "authorization" || h.first == "cookie" || h.first == "set-cookie")
            continue;
        entry.headers.append(h);
    }
    entry.body = request.body;
    std::lock_guard lock(m_mutex);
    // A full journal drops its oldest entry first, so the count stays at kMaxEntries.
    if (m_entries.size() >= kMaxEntries)
        m_entries.removeFirst();
    m_entries.append(std::move(entry));
}
