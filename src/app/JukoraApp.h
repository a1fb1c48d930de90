#pragma once

#include "app/ContentView.h"
#include "app/QuitGuard.h"
#include "app/ScreenMemory.h"
#include "app/WindowActions.h"
#include "app/WindowPlacement.h"
#include "live/EventServiceApi.h"
#include "live/Scheduler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <QCoroTask>

#include <functional>
#include <memory>

class QQmlApplicationEngine;


namespace jukora {
class SettingsStore;
}

namespace jukora::platform {
class PreferencesStore;
class SecretBackend;
} // namespace jukora::platform

namespace jukora::webservice {
class APIClient;
class AuthStore;
class KeychainService;
class UnavailableAppleSignIn;
} // namespace jukora::webservice

namespace jukora::djsoftware {
class DJSoftwareManager;
class RekordboxLibraryBridge;
class SeratoBridge;
class VirtualDJBridge;
} // namespace jukora::djsoftware

namespace jukora::live {
class AppStore;
class LocalNotifier;
class QtScheduler;
class CDJLogApi;
class QtScheduler;
class APIClientNotifications;
class NotificationStore;
} // namespace jukora::live

namespace jukora::ads {
class APIClientAdsApi;
class AdService;
} // namespace jukora::ads

namespace jukora::cdjlibrary {
class CDJLibraryManager;
class RekordboxModuleAccess;
} // namespace jukora::cdjlibrary

namespace jukora::overlay {
class OverlayServer;
} // namespace jukora::overlay

namespace jukora::contests {
class ContestService;
} // namespace jukora::contests

namespace jukora::app {

class DemoDataManager;
class OnboardingGuideManager;
class ScreenServices;
class ScreenWork;

// What the application is built from; each part outlives it.
struct JukoraAppParts {
    platform::SecretBackend &secrets;
    webservice::APIClient &client;
    platform::PreferencesStore &preferences;
    OnboardingGuideManager &guide;
    DemoDataManager &demo;
    live::LocalNotifier &notifier;
    // The splash's clock; null: the real one.
    live::Scheduler *splashClock = nullptr;
    // Ends the application; empty: QCoreApplication::quit.
    std::function<void()> quit = {};
    // The screens' available areas, the primary screen's first; empty: the real screens'.
    std::function<QList<QRect>()> screenAreas = {};
};

// The application: the one settings store, the one sign-in session and the
// one central state, the main window and, on demand, the compact window "compact-dj"; at launch the
// sign-in is restored.
class JukoraApp : public WindowActions {
    Q_OBJECT

public:
    static constexpr int kMainWidth = 1200;
    static constexpr int kMainHeight = 800;
    static constexpr int kCompactWidth = 320;
    static constexpr int kCompactHeight = 600;
    // The main window's id in the window memory.
    static constexpr auto kMainWindowId = "main";

    explicit JukoraApp(JukoraAppParts parts, QObject *parent = nullptr);
    ~JukoraApp() override;

    SettingsStore &settings() { return *m_settings; }
    webservice::AuthStore &auth() { return *m_auth; }
    live::AppStore &store();
    live::NotificationStore &notifications() { return *m_notifications; }
    // The Pro DJ Link library source that the CDJ library settings section drives.
    cdjlibrary::CDJLibraryManager &cdjLibrary() { return *m_cdjLibrary; }
    contests::ContestService &contests() { return *m_contests; }
    // The web-service calls and services handed to the screens.
    ScreenServices &screenServices() { return *m_screenServices; }
    // The work the screens start that outlives them, made with the store.
    ScreenWork &screenWork();
    ContentView &contentView() { return *m_contentView; }
    QQmlApplicationEngine &engine() { return *m_engine; }
    QQuickWindow *mainWindow() const { return m_mainWindow; }
    QQuickWindow *compactWindow() const { return m_compactWindow; }
    QuitGuard &quitGuard() { return *m_quitGuard; }
    // Gives back a left screen's memory; made with the engine.
    ScreenMemory *screenMemory() const { return m_screenMemory.get(); }

    // Opens the main window and runs the launch task. False when the window
    // could not be created.
    bool start();
    QCoro::Task<> launchTask();

    void openWindow(const QString &id) override;
    void dismissWindow(const QString &id) override;

    // Milliseconds since the process started, from the kernel's record.
    static qint64 processAgeMs();
    // Resident memory of the process in kB (VmRSS); 0 when unknown.
    static qint64 residentKb();

Q_SIGNALS:
    // The main window drew its first frame.
    void firstFrameShown(qint64 processAgeMs);

private:
    QQuickWindow *createWindow(const QString &file, const QVariantMap &properties);
    QList<QRect> screenAreas() const;
    // Puts a window where it was last (or at `fallback`), inside the screen it
    // is mostly on, and remembers where it is when it hides.
    void placeWindow(QQuickWindow &window, const QString &id, const QRect &fallback);
    void rememberWindows();
    void watchStartupMeasures();

    JukoraAppParts m_parts;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<webservice::KeychainService> m_keychain;
    std::unique_ptr<webservice::UnavailableAppleSignIn> m_appleSignIn;
    std::unique_ptr<webservice::AuthStore> m_auth;
    std::unique_ptr<live::APIClientEventService> m_events;
    // The DJ software bridges, built here and handed to the manager.
    std::unique_ptr<djsoftware::RekordboxLibraryBridge> m_rekordboxBridge;
    std::unique_ptr<djsoftware::SeratoBridge> m_seratoBridge;
    std::unique_ptr<djsoftware::VirtualDJBridge> m_virtualDJBridge;
    std::unique_ptr<djsoftware::DJSoftwareManager> m_djManager;
    // The library source's timers and its way to rekordbox come before it.
    std::unique_ptr<live::QtScheduler> m_cdjClock;
    std::unique_ptr<cdjlibrary::RekordboxModuleAccess> m_cdjRekordbox;
    std::unique_ptr<cdjlibrary::CDJLibraryManager> m_cdjLibrary;
    std::unique_ptr<live::CDJLogApi> m_cdjLog;
    std::unique_ptr<contests::ContestService> m_contests;
    std::unique_ptr<ads::APIClientAdsApi> m_adsApi;
    std::unique_ptr<live::QtScheduler> m_adClock;
    std::unique_ptr<ads::AdService> m_ads;
    std::unique_ptr<overlay::OverlayServer> m_overlay;
    std::unique_ptr<live::AppStore> m_store;
    std::unique_ptr<live::APIClientNotifications> m_notificationsApi;
    std::unique_ptr<live::NotificationStore> m_notifications;
    std::unique_ptr<ScreenServices> m_screenServices;
    // Over the store's objects: made after it, gone before it.
    std::unique_ptr<ScreenWork> m_screenWork;
    std::unique_ptr<live::QtScheduler> m_ownSplashClock;
    std::unique_ptr<ContentView> m_contentView;
    WindowGeometryMemory m_windowMemory;
    std::unique_ptr<QuitGuard> m_quitGuard;
    std::unique_ptr<QuitKey> m_quitKey; // Ctrl+Q in every window
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<live::QtScheduler> m_screenMemoryClock;
    std::unique_ptr<ScreenMemory> m_screenMemory;
    QPointer<QQuickWindow> m_mainWindow;
    QPointer<QQuickWindow> m_compactWindow;
    bool m_firstFrameSeen = false;
    bool m_memoryLogged = false;
};

} // namespace jukora::app
