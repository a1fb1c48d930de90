/*
 * Builds the escaped text piece by piece and stops before the piece that would pass the cap, which
 * keeps escapes and surrogate pairs whole. escapedCodeUnit answers an empty string for a code unit
 * that goes out unchanged.
 */
#include "platform/LogText.h"

#include <algorithm>

namespace jukora::log {

namespace {

bool isBidiControl(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString escapedCodeUnit(char16_t c)
{
    switch (c) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    case u'\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || isBidiControl(c))
        return QStringLiteral("\\u{") + QString::number(int(c), 16).toUpper().rightJustified(4, u'0') + u'}';
    return {};
}

} // namespace

QString logSafe(QStringView value, int maxChars)
{
    const int cap = std::max(0, maxChars);
    QString out;
    out.reserve(std::min<qsizetype>(value.size(), cap) + 16);
    qsizetype i = 0;
    while (i < value.size()) {
        const char16_t c = value.at(i).unicode();
        QString piece = escapedCodeUnit(c);
        qsizetype taken = 1;
        if (piece.isEmpty()) {
            if (QChar::isHighSurrogate(c) && i + 1 < value.size() && QChar::isLowSurrogate(value.at(i + 1).unicode()))
                taken = 2;
            piece = value.mid(i, taken).toString();
        }
        // The cap counts escaped text: with a cap of 3, "ab", a line feed and "c" stop at the
        // two-character \n, giving "ab…[+2]".
        if (out.size() + piece.size() > cap)
            break;
        out += piece;
        i += taken;
    }
    // The mark comes on top of the cap, and its number counts UTF-16 code units.
    if (i < value.size())
        out += QStringLiteral("…[+%1]").arg(value.size() - i);
    return out;
}

} // namespace jukora::log
