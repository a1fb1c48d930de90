#pragma once

#include <QHostAddress>
#include <QString>

#include <concepts>

// The service's log lines. Each starts with "[Service] "; every value put
// into one goes through escape(), so text from a client (an event name, an
// id, an address) can never end the line and forge another.
namespace ServiceLog {

// Control characters (C0, DEL, C1, line and paragraph separators) become
// visible escapes; a backslash is doubled so an escape cannot be faked.
QString escape(QStringView value);

inline QString value(const QString &text) { return escape(text); }
inline QString value(QStringView text) { return escape(text); }
inline QString value(const char *text) { return escape(QString::fromUtf8(text)); }
inline QString value(const QByteArray &text) { return escape(QString::fromUtf8(text)); }
inline QString value(const QHostAddress &address) { return escape(address.toString()); }
template <std::integral Number>
QString value(Number number) { return QString::number(number); }

void write(bool warning, const QString &line);

// info("event %1 created (%2)", id, name): the pattern is ours, the values are escaped.
template <typename... Values>
void info(const QString &pattern, const Values &...values)
{
    if constexpr (sizeof...(Values) == 0)
        write(false, pattern);
    else
        write(false, pattern.arg(value(values)...));
}

template <typename... Values>
void warning(const QString &pattern, const Values &...values)
{
    if constexpr (sizeof...(Values) == 0)
        write(true, pattern);
    else
        write(true, pattern.arg(value(values)...));
}

} // namespace ServiceLog
