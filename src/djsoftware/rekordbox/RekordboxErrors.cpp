/*
 * Turns a failure code and its detail into one line in the interface language.
 */
#include "RekordboxErrors.h"

#include "model/LocalizedString.h"

namespace jukora::djsoftware {

QString rekordboxErrorText(const QString &code, const QString &detail)
{
    // Codes are the module's own lower-case names; anything else is no key.
    const bool plainName = !code.isEmpty() && std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
    const QString key = QStringLiteral("rekordbox_error_") + code;
    // A key the tables lack is recognised by coming back unchanged, so both cases end in the
    // general line.
    const QString text = plainName ? localizedString(key) : key;
    if (!plainName || text == key) {
        // Code "x_y" with detail "/a" shows as "x_y: /a".
        const QString what = detail.isEmpty() ? code : code + QStringLiteral(": ") + detail;
        return localizedString(QStringLiteral("rekordbox_error_unknown")).replace(QLatin1String("%1"), what);
    }
    return QString(text).replace(QLatin1String("%1"), detail);
}

} // namespace jukora::djsoftware
