/*
 * Turns the library screens' numbers and string keys into display text; formatBpm() goes through
 * countText(), so its wording comes from the string tables too.
 */
#include "LibraryFormats.h"

#include "model/LocalizedString.h"

#include <cmath>

namespace jukora::library {

QString formatText(const QString &key, const QStringList &arguments)
{
    QString text = localizedString(key);
    // Each arg() call fills the lowest-numbered marker still left, so list order decides which
    // marker gets which argument.
    for (const QString &argument : arguments)
        text = text.arg(argument);
    return text;
}

QString countText(const QString &literalKey, qint64 number)
{
    return localizedCount(literalKey, number);
}

QString formatDuration(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The negated test also catches NaN, which fails every ordered comparison; 127.9 gives 127.
QString formatBpm(double bpm)
{
    // Shown from 1 up: a smaller tempo would truncate to a "0 BPM" that
    // reads like a measured value.
    if (!(bpm >= 1))
        return {};
    return countText(QStringLiteral("%lld BPM"), qint64(std::trunc(bpm)));
}

QString trackCounterColor(qint64 serverTrackCount)
{
    if (serverTrackCount >= 1000)
        return QStringLiteral("red");
    if (serverTrackCount >= 800)
        return QStringLiteral("orange");
    if (serverTrackCount >= 500)
        return QStringLiteral("yellow");
    return QStringLiteral("secondary");
}

} // namespace jukora::library
