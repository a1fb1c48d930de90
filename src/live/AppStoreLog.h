#pragma once

// The log lines of the AppStore sources; not part of its interface.

#include <QDebug>
#include <QString>

namespace jukora::live::detail {

// "[AppStore] " + text
inline void logLine(const QString &text)
{
    qInfo().noquote() << QStringLiteral("[AppStore] ") + text;
}

// A connect step: "[AppStore] [" + attempt + text, where text opens with "]".
inline void logStep(int attempt, const QString &text)
{
    qInfo().noquote() << QStringLiteral("[AppStore] [") + QString::number(attempt) + text;
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace jukora::live::detail
