/*
 * Writes one info line naming the component and the call, without added quotes.
 */
#include "NotAvailable.h"

#include <QDebug>

namespace jukora::live {

void logNotAvailable(const QString &component, const QString &call)
{
    qInfo().noquote() << QStringLiteral("[%1] not available in this build: %2").arg(component, call);
}

} // namespace jukora::live
