/*
 * Passes each notification's texts and sound choice straight to the desktop notifications object,
 * held by reference, which must outlive the notifier.
 */
#include "LocalNotifier.h"

#include "platform/DesktopNotifications.h"

namespace jukora::live {

DesktopLocalNotifier::DesktopLocalNotifier(platform::DesktopNotifications &notifications)
    : m_notifications(notifications)
{
}

void DesktopLocalNotifier::post(QString title, QString body, bool withSound)
{
    m_notifications.post(title, body, withSound);
}

} // namespace jukora::live
