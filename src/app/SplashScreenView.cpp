/*
 * Keeps the splash screen's status text for QML and signals just when a different text is set.
 */
#include "SplashScreenView.h"

namespace jukora::app {

SplashScreenView::SplashScreenView(QObject *parent)
    : QObject(parent)
{
}

void SplashScreenView::setStatus(const QString &value)
{
    if (m_status == value)
        return;
    m_status = value;
    Q_EMIT statusChanged();
}

} // namespace jukora::app

#include "moc_SplashScreenView.cpp"
