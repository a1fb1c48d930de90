/*
 * Reports a missing collaborator once per view class and name, and supplies the text for refused
 * actions.
 */
#include "HandedIn.h"

#include "model/LocalizedString.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSet>

namespace jukora::ui {

void reportNotHandedIn(const QObject *view, const char *what)
{
    const QString name = QString::fromLatin1(view ? view->metaObject()->className() : "?") + QLatin1String(": ")
        + QString::fromLatin1(what);
    static QMutex mutex;
    static QSet<QString> reported;
    {
        // Checking and inserting under one lock lets a single thread report each name; a repeat
        // returns before both the log and the assertion.
        const QMutexLocker lock(&mutex);
        if (reported.contains(name))
            return;
        reported.insert(name);
    }
    qCritical().noquote() << "[Wiring]" << name << "was not handed in; its actions report \"not available\"";
    Q_ASSERT_X(false, "ui::handedIn", qPrintable(name + QLatin1String(" was not handed in")));
}

QString notAvailableText()
{
    return localizedString(QStringLiteral("service_not_handed_in"));
}

} // namespace jukora::ui
