/*
 * Converts between colours and their hexadecimal texts. Reading is lenient: colorFromHex cleans
 * the text, counts its characters and passes the parts to readUnsignedHex, replacing what does not
 * read. Writing and the strict isRgbHexText check deal in the single form "#RRGGBB".
 */
#include "HexColor.h"

#include "model/Graphemes.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <optional>

namespace jukora {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An unsigned 64-bit hexadecimal number with the sign rules of the colour
// texts; nothing when the text does not read.
std::optional<quint64> readUnsignedHex(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Another shift would push set bits out of the top; leading zeros do not trip this,
        // however many there are.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | quint64(digit);
    }
    // "-0" reads as 0, while "-1" does not read.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

QColor colorFromHex(const QString &text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('#'));
    const QList<qsizetype> bounds = graphemeBoundaries(digits);
    const qsizetype characters = bounds.size() - 1;

    quint64 value = 0;
    int alpha = 255;
    if (characters == 8) {
        // Splits after two characters, not two units, since one character may take several units.
        // "80FF0000" gives alpha 0x80 = 128 and the value 0xFF0000, pure red.
        const qsizetype split = bounds.at(2);
        alpha = int(readUnsignedHex(QStringView(digits).left(split)).value_or(255));
        value = readUnsignedHex(QStringView(digits).mid(split)).value_or(0);
    } else {
        value = readUnsignedHex(digits).value_or(0);
    }
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF), alpha);
}

QString hexString(const QColor &color, const QString &fallback)
{
    if (!color.isValid())
        return fallback;
    // Colours held in another model, such as HSV, have to be converted before their components are
    // read.
    const QColor rgb = color.toRgb();
    auto component = [](float v) {
        // For example 0.5 * 255 = 127.5 rounds to 128 and prints as "80".
        return int(std::lround(std::clamp(double(v), 0.0, 1.0) * 255.0));
    };
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool isRgbHexText(QStringView text)
{
    if (text.size() != 7 || text.front() != u'#')
        return false;
    return std::all_of(text.begin() + 1, text.end(), [](QChar c) { return hexDigitValue(c) >= 0; });
}

} // namespace jukora
