/*
 * Builds and prints log lines: escape() turns a value into one-line text, and write() adds the
 * "[Service] " prefix and picks the Qt level.
 */
#include "ServiceLog.h"

#include <QDebug>

namespace ServiceLog {

QString escape(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

void write(bool warning, const QString &line)
{
    // noquote() keeps Qt from quoting the line and escaping its backslashes a second time.
    if (warning)
        qWarning().noquote() << QStringLiteral("[Service] ") + line;
    else
        qInfo().noquote() << QStringLiteral("[Service] ") + line;
}

} // namespace ServiceLog
