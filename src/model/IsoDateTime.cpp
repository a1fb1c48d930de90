#include "IsoDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace jukora {

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    // Qt's own ISO reader alone also accepts fractions, bare dates and local times.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

std::optional<QDateTime> parseIsoDateTimeWithFraction(const QString &text)
{
    static const QRegularExpression fraction(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})\\.(\\d+)(Z|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = fraction.match(text);
    if (match.hasMatch()) {
        auto whole = parseIsoDateTime(match.captured(1) + match.captured(3));
        if (!whole)
            return std::nullopt;
        // Milliseconds from the first three digits; further digits are below what a time holds.
        const QString digits = (match.captured(2) + QStringLiteral("00")).left(3);
        return whole->addMSecs(digits.toInt());
    }
    return parseIsoDateTime(text);
}

QString isoDateTimeText(const QDateTime &moment)
{
    QDateTime utc = moment.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

} // namespace jukora
