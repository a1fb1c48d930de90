/*
 * Hands out the version text set on QCoreApplication, read afresh at each call.
 */
#include "AppInfo.h"

#include <QCoreApplication>

namespace jukora::app {

AppInfo::AppInfo(QObject *parent)
    : QObject(parent)
{
}

QString AppInfo::version() const
{
    return QCoreApplication::applicationVersion();
}

} // namespace jukora::app

#include "moc_AppInfo.cpp"
