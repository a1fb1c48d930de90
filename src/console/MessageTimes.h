#pragma once

// Message times as the compact window shows them.

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace jukora::console {

// The instant of an internet date-time in milliseconds since 1970 UTC. Takes
// exactly the texts parseIsoDateTime() (model/IsoDateTime.h) takes (valid calendar dates from year
// 1, "24:00:00" as the next midnight, zones up to 23:59) and gives the same
// instant, without QDateTime, as the messages tab reads thousands at once.
std::optional<qint64> internetDateTimeMSecs(QStringView text);

// A message's time as the compact window shows it: the local time of day in
// the locale's short form, or the text unchanged when it is not an internet
// date-time.
QString compactMessageTime(const QString &text, const QLocale &locale = QLocale());

// compactMessageTime() for many texts: keeps the local offset per UTC hour and
// the shown text per local minute (per second when the locale's short form
// shows seconds). An hour whose two ends differ in offset is converted per
// message, so a change of summer time or of the zone's rules shows right.
class CompactTimeFormatter {
public:
    explicit CompactTimeFormatter(const QLocale &locale = QLocale());
    QString text(const QString &createdAt);

private:
    std::optional<int> hourOffset(qint64 hour);

    QLocale m_locale;
    bool m_showsSeconds = false;
    QHash<qint64, std::optional<int>> m_offsets; // by UTC hour since 1970
    QHash<int, QString> m_texts;                 // by local minute or second of day
};

} // namespace jukora::console
