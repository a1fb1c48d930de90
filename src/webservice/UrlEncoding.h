#pragma once

#include <QString>

namespace jukora::webservice {

// Identifiers from server data or saved events become one path segment each:
// everything outside the unreserved characters (letters, digits, "-", ".",
// "_", "~") is percent-encoded, so "/", "?", "#" or "%" in an identifier cannot
// change the path. Ordinary identifiers pass unchanged. An identifier "." or
// ".." has no safe form (the network layer resolves it even when encoded); the
// request core refuses such paths as an invalid URL.
QString pathSegment(const QString &value);
QString pathSegment(qint64 value);

// A query value, encoded the same way: "&", "=", "+" and spaces cannot add or
// change query items.
QString queryValue(const QString &value);

} // namespace jukora::webservice
