/*
 * Percent-encodes the UTF-8 bytes of text for a URL, so "a/b" becomes "a%2Fb"; numbers need only
 * decimal digits.
 */
#include "UrlEncoding.h"

#include <QUrl>

namespace jukora::webservice {

QString pathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString pathSegment(qint64 value)
{
    return QString::number(value);
}

QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace jukora::webservice
