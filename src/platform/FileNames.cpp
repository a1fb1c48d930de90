/*
 * Makes typed text usable as a file name: safeFileName swaps characters one for one, and
 * fileNameStem then trims the end.
 */
#include "FileNames.h"

namespace jukora::platform {

QString safeFileName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        switch (u) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            c = QLatin1Char('_');
            break;
        default:
            if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
                c = QLatin1Char('_');
            break;
        }
    }
    return out;
}

QString fileNameStem(const QString &name)
{
    QString out = safeFileName(name);
    // A name of nothing but dots and spaces ends up empty, so "..." gives "".
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

} // namespace jukora::platform
