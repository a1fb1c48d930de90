#pragma once

// Small helpers that the AppStore sources share; not part of its interface.

#include "model/SavedEvent.h"

#include <QDebug>
#include <QList>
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

// The position of the first saved event with this id; -1 when none has it.
inline qsizetype indexOfSavedEvent(const QList<SavedEvent> &events, const QString &id)
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace jukora::live::detail
