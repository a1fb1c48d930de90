/*
 * Joins a server base and an optional fragment into the console page's address, dropping the
 * fragment when strict parsing rejects the joined text.
 */
#include "WebConsoleAddress.h"

namespace jukora::profiles {

QUrl webConsoleAddress(const QString &serverBaseUrl, const std::optional<QString> &fragment)
{
    QString base = serverBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    base += QStringLiteral("/console/");
    if (fragment) {
        const QUrl withSession(base + QLatin1Char('#') + *fragment, QUrl::StrictMode);
        if (withSession.isValid())
            return withSession;
    }
    return QUrl(base);
}

} // namespace jukora::profiles
