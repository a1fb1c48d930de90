#pragma once

#include "HttpRequest.h"

#include <QList>

#include <mutex>

// An optional in-memory log of the requests the service received, for
// in-process tests. Authorization and cookie headers are never kept. Both
// of the service's lanes record into it (under its lock).
class RequestJournal
{
public:
    struct Entry
    {
        QByteArray method;
        QString path;
        QString query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool hadAuthorization = false; // an Authorization header came (its value is not kept)
    };

    static constexpr int kMaxEntries = 10'000;

    // Set before the service starts.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    void record(const HttpRequest &request);
    QList<Entry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    bool m_enabled = false;
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
};
