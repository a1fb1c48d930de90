/*
 * Turns settings, requests and message times into what the screens show or act on, keeping no
 * results between calls. Times take two steps: internetDateTime() accepts or refuses the text, and
 * compactMessageTime() shows the local time or hands the text back. Preferences are looked up
 * among the saved events, with defaults when none matches.
 */
#include "ConsoleSupport.h"

#include "model/SavedEvent.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cmath>

namespace jukora::console {

EventPreferences activeEventPreferences(const AppSettings &settings)
{
    if (settings.activeEventId.isEmpty())
        return EventPreferences::defaults();
    // The saved events are loaded anew on each call. An active id that matches none of them ends
    // at the defaults below.
    for (const SavedEvent &event : SavedEvent::loadAll()) {
        if (event.id == settings.activeEventId)
            return event.effectivePreferences();
    }
    return EventPreferences::defaults();
}

QString djSoftwareDisplayName(const QString &key)
{
    if (key == QLatin1String("rekordbox"))
        return QStringLiteral("Rekordbox");
    if (key == QLatin1String("serato"))
        return QStringLiteral("Serato DJ");
    if (key == QLatin1String("virtualdj"))
        return QStringLiteral("VirtualDJ");
    return key;
}

std::optional<qint64> wholeBpm(double bpm)
{
    // 2^63 is the first value a 64-bit integer cannot hold.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as !(bpm > 0.0), the test refuses 0 and negatives; all checks come before the cast,
    // which is undefined outside the integer's range.
    if (!std::isfinite(bpm) || !(bpm > 0.0) || bpm >= kLimit)
        return std::nullopt;
    return qint64(std::trunc(bpm));
}

QString searchText(const MusicRequest &request)
{
    return request.artist + QStringLiteral(" - ") + request.title;
}

void copyPlainText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

std::optional<QDateTime> internetDateTime(const QString &text)
{
    static const QRegularExpression kForm(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    // Qt's ISO parsing also takes a date alone or a time without a zone, read as local time, so
    // the pattern demands seconds and a zone first.
    if (!kForm.match(text).hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // The pattern looks at digits only: 2023-02-30T10:00:00Z passes it and is refused here.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString compactMessageTime(const QString &text, const QLocale &locale)
{
    const std::optional<QDateTime> time = internetDateTime(text);
    if (!time)
        return text;
    // The date is dropped: 22:30 UTC shows as 00:30 at an offset of +02:00, with no sign of the
    // next day.
    return locale.toString(time->toLocalTime().time(), QLocale::ShortFormat);
}

bool canLoadToDeck(const EventPreferences &preferences, const live::BridgeStatus &status, bool hasLocalPath)
{
    return preferences.activeDjSoftware == std::optional<QString>(QStringLiteral("virtualdj")) && status.isConnected()
        && hasLocalPath;
}

QString fileNameSafe(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        // Characters are replaced one for one, so the length stays the same: "a/b:c" becomes
        // "a_b_c".
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return out;
}

} // namespace jukora::console
