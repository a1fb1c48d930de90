#pragma once

#include "HttpRequest.h"

#include <QList>

// An optional in-memory log of the requests the service received, for
// in-process tests. Authorization and cookie headers are never kept.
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

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    void record(const HttpRequest &request);
    QList<Entry> entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    bool m_enabled = false;
    QList<Entry> m_entries;
};
