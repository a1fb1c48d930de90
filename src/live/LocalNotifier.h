#pragma once

#include <QString>

namespace jukora::platform {
class DesktopNotifications;
}

namespace jukora::live {

// Posts a local notification at once: a title, a body and, when asked, the
// desktop's message sound. Both texts are plain text (they carry guests'
// words), never markup. Nothing is reported back.
class LocalNotifier {
public:
    virtual ~LocalNotifier() = default;
    virtual void post(QString title, QString body, bool withSound) = 0;
};

// The desktop's notification server (org.freedesktop.Notifications).
class DesktopLocalNotifier final : public LocalNotifier {
public:
    explicit DesktopLocalNotifier(platform::DesktopNotifications &notifications);
    void post(QString title, QString body, bool withSound) override;

private:
    platform::DesktopNotifications &m_notifications;
};

} // namespace jukora::live
