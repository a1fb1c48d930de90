#include "JukoraApp.h"
#include "ScreenWork.h"

#include "app/DemoDataManager.h"
#include "cdjlibrary/AnlzReader.h"
#include "cdjlibrary/CDJLibraryManager.h"
#include "cdjlibrary/DBServer.h"
#include "cdjlink/CDJLog.h"
#ifdef JUKORA_CDJLINK_NFS
#include "cdjlink/nfs/CDJNfsServer.h"
#endif
#include "app/OnboardingGuideManager.h"
#include "app/ScreenServices.h"
#include "console/DragSource.h"
#include "djsoftware/DJSoftwareManager.h"
#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "live/AdServiceApi.h"
#include "live/AppStore.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/NotificationStore.h"
#include "live/OverlayServerApi.h"
#include "matching/StreamingSecrets.h"
#include "model/SettingsStore.h"
#include "model/Tr.h"
#include "overlay/OverlayServer.h"
#include "promotions/AdService.h"
#include "promotions/ContestService.h"
#include "ui/JKDragHelper.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QtQml/qqml.h>

#include <QQmlComponent>
#include <QQuickWindow>
#include <QThreadPool>
#include <QUrl>

#include <unistd.h>

namespace jukora::app {

namespace {
constexpr auto kMainFile = "qrc:/Jukora/App/Main.qml";
constexpr auto kCompactFile = "qrc:/Jukora/App/CompactWindow.qml";

// The players' file service when it is built in.
cdjlink::CDJServiceFactory cdjFileService()
{
#ifdef JUKORA_CDJLINK_NFS
    return cdjlink::CDJNfsServer::factory();
#else
    return {};
#endif
}
} // namespace

JukoraApp::JukoraApp(JukoraAppParts parts, QObject *parent)
    : WindowActions(parent)
    , m_parts(parts)
    , m_settings(std::make_unique<SettingsStore>(parts.preferences))
    , m_keychain(std::make_unique<webservice::KeychainService>(parts.secrets))
    , m_appleSignIn(std::make_unique<webservice::UnavailableAppleSignIn>())
    , m_auth(std::make_unique<webservice::AuthStore>(*m_keychain, parts.client, *m_appleSignIn, *m_settings))
    , m_events(std::make_unique<live::APIClientEventService>(parts.client))
    // rekordbox's database through the embedded Python runtime.
    , m_rekordboxBridge(std::make_unique<djsoftware::RekordboxBridge>())
    , m_seratoBridge(std::make_unique<djsoftware::SeratoBridge>())
    , m_virtualDJBridge(std::make_unique<djsoftware::VirtualDJBridge>())
    , m_djManager(std::make_unique<djsoftware::DJSoftwareManager>(
          djsoftware::DJSoftwareManagerParts {*m_rekordboxBridge, *m_seratoBridge, *m_virtualDJBridge, *m_events,
                                              parts.preferences, *m_settings, nullptr, QString()}))
    , m_cdjClock(std::make_unique<live::QtScheduler>())
    , m_cdjRekordbox(std::make_unique<cdjlibrary::RekordboxModuleAccess>(*m_rekordboxBridge))
    , m_cdjLibrary(std::make_unique<cdjlibrary::CDJLibraryManager>(cdjlibrary::CDJLibraryManagerParts {
          *m_cdjClock, *m_cdjRekordbox,
          cdjlibrary::CDJLinkFactories::real(cdjFileService(), cdjlink::CDJDbServer::factory()), QString(),
          &QDateTime::currentDateTime, [] { cdjlink::CDJAnlzCache::shared().clear(); }}))
    , m_cdjLog(std::make_unique<cdjlink::CDJLinkLog>())
    , m_contests(std::make_unique<contests::ContestService>(parts.client))
    , m_adsApi(std::make_unique<ads::APIClientAdsApi>(parts.client))
    , m_adClock(std::make_unique<live::QtScheduler>())
    , m_ads(std::make_unique<ads::AdService>(ads::AdServiceParts {*m_adsApi, parts.preferences, *m_adClock, {}}))
    , m_overlay(std::make_unique<overlay::OverlayServer>())
    , m_notificationsApi(std::make_unique<live::APIClientNotifications>(parts.client))
    , m_notifications(std::make_unique<live::NotificationStore>(*m_notificationsApi))
    , m_screenServices(std::make_unique<ScreenServices>(parts.client, matching::StreamingSecrets::shared(),
                                                        parts.preferences, *m_cdjLibrary))
    , m_windowMemory(parts.preferences)
{
    // An encrypted rekordbox database opens with the DJ's key from the keychain.
    djsoftware::RekordboxService::shared().setDatabaseKeyProvider([keychain = m_keychain.get()] {
        return keychain->read(QString::fromLatin1(djsoftware::RekordboxService::kDatabaseKeyAccount));
    });
    // The compact rows' file drags run through the shared drag helper.
    console::DragSource::setPerformer(&ui::JKDragHelper::performDragFromView);
}

JukoraApp::~JukoraApp()
{
    QElapsedTimer ending;
    ending.start();
    // What is queued on Qt's pool and not begun reads or computes for the
    // screens that close now: a quit does not wait for it.
    QThreadPool::globalInstance()->clear();
    djsoftware::RekordboxService::shared().setDatabaseKeyProvider({});
    rememberWindows();
    // Windows first: their bindings read the stores.
    m_screenMemory.reset();
    m_engine.reset();
    // What the windows' views handed to deleteLater goes now, while the
    // application object and the stores it may still reach exist: the
    // application ends without another turn of its event loop, and the
    // application object drops what is still posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_contentView.reset();
    // The demo lists are the store's.
    m_parts.demo.setLists({});
    m_screenWork.reset();
    m_store.reset();
    m_notifications.reset();
    qInfo().noquote() << QStringLiteral("[App] windows closed and stores ended in %1 ms").arg(ending.elapsed());
}

live::AppStore &JukoraApp::store()
{
    if (!m_store) {
        m_store = std::make_unique<live::AppStore>(live::AppStoreServices {
            *m_events, *m_auth, m_parts.notifier, *m_djManager, *m_cdjLibrary, *m_cdjLog, *m_contests, *m_ads,
            *m_overlay, m_parts.preferences, *m_settings, nullptr});
        // Demo mode fills the central state's lists.
        DemoLists lists;
        lists.requests = m_store->requestStore();
        lists.messages = m_store->messageStore();
        lists.modifyAds = [ads = m_ads.get()](const std::function<void(QList<EventAd> &)> &edit) { ads->modifyAds(edit); };
        lists.modifyContests = [contests = m_contests.get()](const std::function<void(QList<ContestDTO> &)> &change) {
            contests->modifyContests(change);
        };
        m_parts.demo.setLists(std::move(lists));
        m_screenWork
            = std::make_unique<ScreenWork>(*m_store->session(), *m_store->roster(), *m_store->deck(), *m_settings);
    }
    return *m_store;
}

ScreenWork &JukoraApp::screenWork()
{
    store();
    return *m_screenWork;
}

bool JukoraApp::start()
{
    live::AppStore &central = store();
    // The stream overlay follows its stored switch from the start, whatever
    // screen shows: streaming software reconnects to it after a restart.
    central.overlayFeed()->updateOverlayConfig();
    live::Scheduler *clock = m_parts.splashClock;
    if (!clock) {
        m_ownSplashClock = std::make_unique<live::QtScheduler>();
        clock = m_ownSplashClock.get();
    }
    m_contentView = std::make_unique<ContentView>(
        ContentView::forStores(*m_auth, *central.session(), *central.roster()), *clock, *m_settings);
    connect(m_auth.get(), &webservice::AuthStore::stateChanged, m_contentView.get(), &ContentView::authStateChanged);

    // Closing the main window or the quit shortcut asks first while guests
    // or the stream depend on this application.
    std::function<void()> quit = m_parts.quit ? m_parts.quit : [] { QCoreApplication::quit(); };
    // scripts/run says so when the web service it started ends with the application.
    const bool serviceStopsWithApp = qEnvironmentVariableIntValue("JUKORA_SERVICE_STOPS_WITH_APP") == 1;
    m_quitGuard = std::make_unique<QuitGuard>(
        [this, serviceStopsWithApp] {
            return QuitGuard::situationOf(*store().session(), *m_overlay, *m_screenServices->storyExports(),
                                          *m_screenServices->designerDrafts(), serviceStopsWithApp);
        },
        std::move(quit));
    m_quitKey = std::make_unique<QuitKey>(*m_quitGuard);

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // Qt's own dialogs word their texts through qsTr, which the engine words
    // again only when told: after the language was applied (queued: the
    // change is announced before it is applied).
    connect(m_contentView.get(), &ContentView::appearanceChanged, m_engine.get(), &QQmlEngine::retranslate,
            Qt::QueuedConnection);
    // A screen the DJ left gives its memory back once the next one has settled.
    m_screenMemoryClock = std::make_unique<live::QtScheduler>();
    m_screenMemory = std::make_unique<ScreenMemory>(*m_engine, *m_screenMemoryClock);
    connect(&central, &live::AppStore::selectedNavigationChanged, m_screenMemory.get(), &ScreenMemory::screenLeft);
    m_mainWindow = createWindow(
        QString::fromLatin1(kMainFile),
        {{QStringLiteral("auth"), QVariant::fromValue(m_auth.get())},
         {QStringLiteral("store"), QVariant::fromValue(&central)},
         {QStringLiteral("notifications"), QVariant::fromValue(m_notifications.get())},
         {QStringLiteral("contests"), QVariant::fromValue(static_cast<QObject *>(m_contests.get()))},
         {QStringLiteral("services"), QVariant::fromValue(static_cast<QObject *>(m_screenServices.get()))},
         {QStringLiteral("work"), QVariant::fromValue(static_cast<QObject *>(&screenWork()))},
         {QStringLiteral("content"), QVariant::fromValue(m_contentView.get())},
         {QStringLiteral("guide"), QVariant::fromValue(&m_parts.guide)},
         {QStringLiteral("demo"), QVariant::fromValue(&m_parts.demo)},
         {QStringLiteral("windows"), QVariant::fromValue(static_cast<QObject *>(this))},
         {QStringLiteral("quitGuard"), QVariant::fromValue(m_quitGuard.get())}});
    if (!m_mainWindow)
        return false;
    // New on this computer: centred on the primary screen.
    const QRect primary = screenAreas().value(0);
    QRect centred(0, 0, kMainWidth, kMainHeight);
    centred.moveCenter(primary.center());
    placeWindow(*m_mainWindow, QString::fromLatin1(kMainWindowId), centred);
    watchStartupMeasures();
    m_mainWindow->show();
    launchTask();
    return true;
}

QCoro::Task<> JukoraApp::launchTask()
{
    co_await m_auth->restoreSession();
    // The desktop's notification server shows local notifications without
    // asking for a permission first, so there is nothing to ask here.
}

QQuickWindow *JukoraApp::createWindow(const QString &file, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get(), QUrl(file));
    if (component.isError()) {
        qWarning().noquote() << "[App] cannot load" << file << component.errorString();
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qWarning().noquote() << "[App] cannot create" << file << component.errorString();
        delete object;
        return nullptr;
    }
    // The engine owns what it created and is torn down with the application.
    object->setParent(m_engine.get());
    return window;
}

void JukoraApp::openWindow(const QString &id)
{
    if (id != QLatin1String(kCompactWindowId))
        return;
    if (!m_compactWindow) {
        m_compactWindow = createWindow(QString::fromLatin1(kCompactFile),
                                       {{QStringLiteral("store"), QVariant::fromValue(&store())},
                                        {QStringLiteral("auth"), QVariant::fromValue(m_auth.get())},
                                        {QStringLiteral("client"), QVariant::fromValue(static_cast<QObject *>(&m_parts.client))}});
        if (!m_compactWindow)
            return;
        // New on this computer: beside the main window, not over it, where the screen allows.
        const QRect mainFrame = m_mainWindow ? m_mainWindow->frameGeometry() : QRect();
        const QMargins frame = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow->frameMargins() : QMargins();
        const bool remembered = m_windowMemory.load(QString::fromLatin1(kCompactWindowId)).has_value();
        const CompactPlace place = compactWindowPlace(mainFrame, availableAreaFor(mainFrame, screenAreas()),
                                                      QSize(kCompactWidth, kCompactHeight), frame);
        placeWindow(*m_compactWindow, QString::fromLatin1(kCompactWindowId), place.compact);
        // The main window makes room only for a compact window that takes its first place.
        if (!remembered && place.mainFrame != mainFrame && m_mainWindow)
            m_mainWindow->setFramePosition(place.mainFrame.topLeft());
        // A closed compact window is destroyed, not kept hidden: its scene
        // graph, glyph caches, render thread and rows go with it, and the next
        // open makes it anew (its tab, pin and font step start afresh). Its
        // place was remembered first (placeWindow's handler runs before this).
        connect(m_compactWindow, &QWindow::visibleChanged, this, [this, window = m_compactWindow](bool visible) {
            if (visible || !window)
                return;
            if (m_compactWindow == window)
                m_compactWindow = nullptr;
            window->deleteLater();
            // The freed pages are handed back once the window is gone.
            if (m_screenMemory)
                m_screenMemory->screenLeft();
        });
    }
    // One compact window at most: a second open brings the same one forward.
    m_compactWindow->show();
    m_compactWindow->raise();
    m_compactWindow->requestActivate();
}

void JukoraApp::dismissWindow(const QString &id)
{
    if (id == QLatin1String(kCompactWindowId) && m_compactWindow)
        m_compactWindow->close();
}

QList<QRect> JukoraApp::screenAreas() const
{
    return m_parts.screenAreas ? m_parts.screenAreas() : screenAvailableAreas();
}

void JukoraApp::placeWindow(QQuickWindow &window, const QString &id, const QRect &fallback)
{
    const QRect wanted = m_windowMemory.load(id).value_or(fallback);
    // The decorations are known once the main window shows; windows share them.
    const QMargins frame = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow->frameMargins() : QMargins();
    const QSize minimum = window.minimumSize();
    window.setGeometry(placedInside(wanted, availableAreaFor(wanted, screenAreas()), minimum, frame));
    connect(&window, &QWindow::visibleChanged, this, [this, id, w = QPointer<QQuickWindow>(&window)](bool visible) {
        if (w && !visible)
            m_windowMemory.remember(id, *w);
    });
}

void JukoraApp::rememberWindows()
{
    if (m_mainWindow && m_mainWindow->isVisible())
        m_windowMemory.remember(QString::fromLatin1(kMainWindowId), *m_mainWindow);
    if (m_compactWindow && m_compactWindow->isVisible())
        m_windowMemory.remember(QString::fromLatin1(kCompactWindowId), *m_compactWindow);
}

void JukoraApp::watchStartupMeasures()
{
    // frameSwapped comes from the render thread; several may be queued before
    // the first reaches the main thread.
    connect(m_mainWindow, &QQuickWindow::frameSwapped, this, [this] {
        if (m_firstFrameSeen)
            return;
        m_firstFrameSeen = true;
        const qint64 age = processAgeMs();
        qInfo().noquote() << QStringLiteral("[App] first frame after %1 ms").arg(age);
        Q_EMIT firstFrameShown(age);
    }, Qt::QueuedConnection);
    connect(m_store.get(), &live::AppStore::isConnectingChanged, this, [this] {
        if (m_memoryLogged || m_store->isConnecting() || !m_store->isAuthenticated())
            return;
        m_memoryLogged = true;
        qInfo().noquote() << QStringLiteral("[App] resident memory after connecting: %1 MB").arg(residentKb() / 1024.0, 0, 'f', 1);
    });
}

qint64 JukoraApp::processAgeMs()
{
    // Field 22 of /proc/self/stat is the start time in clock ticks since boot;
    // /proc/uptime gives the seconds since boot now.
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray statText = stat.readAll();
    // The command name in parentheses may hold spaces; fields count from after it.
    const qsizetype close = statText.lastIndexOf(')');
    const QList<QByteArray> fields = statText.mid(close + 2).split(' ');
    if (close < 0 || fields.size() < 20)
        return -1;
    const double startTicks = fields.at(19).toDouble();
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return -1;
    return qint64((now - startTicks / double(ticksPerSecond)) * 1000.0);
}

qint64 JukoraApp::residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace jukora::app

#include "moc_JukoraApp.cpp"
#include "moc_WindowActions.cpp"

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_AppStoreType.cpp"
