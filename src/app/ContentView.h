#pragma once

#include "live/Scheduler.h"
#include "model/AppSettings.h"
#include "model/DJEvent.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"
#include "platform/PreferencesStore.h"
#include "webservice/ApiResult.h"
#include "webservice/AuthStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace jukora::live {
class EventRoster;
class EventSession;
}

namespace jukora::webservice {
class APIClient;
}

namespace jukora::app {

// What the root view uses of the sign-in session, the web service and the
// central state. The application wires them to AuthStore, APIClient and
// the event session (forStores); tests give their own. The settings are not among
// them: the view reads and changes them through the SettingsStore.
struct ContentViewServices {
    using State = webservice::AuthStore::State;
    std::function<State()> authState;
    std::function<QCoro::Task<>()> fetchRole;
    std::function<QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>>()> fetchEvents;
    std::function<QCoro::Task<>()> connectToEvent;
    // The saved events, and the merge of the service's list into them (stored at once).
    std::function<QList<SavedEvent>()> savedEvents;
    std::function<void(const QList<DJOwnedEvent> &)> mergeServiceList;
};

// The root view of the main window: shows the splash, the sign-in screen or
// the main view, and runs the start-up sequence: a minimum splash time, the
// adoption of a lone saved event, and on every change
// of the sign-in state the role fetch, the merge of the DJ's events from the
// web service into the saved events, the choice of the active event and the
// connection to it.
class ContentView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContentViewModel)
    QML_UNCREATABLE("The application creates the root view's model.")
    /// What the window shows: "splash", "login" or "main".
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool showSplash READ showSplash NOTIFY pageChanged)
    /// The splash's status line: the step under way, or, once it has waited
    /// for the web service longer than live::kServerSlow, that the server does
    /// not answer and that it keeps trying.
    Q_PROPERTY(QString startupStatus READ startupStatus NOTIFY startupStatusChanged)
    Q_PROPERTY(bool isSyncingServerEvents READ isSyncingServerEvents NOTIFY isSyncingServerEventsChanged)
    Q_PROPERTY(bool splashMinimumElapsed READ splashMinimumElapsed NOTIFY splashMinimumElapsedChanged)
    /// Language of the settings in use, for the window's locale.
    Q_PROPERTY(QString language READ language NOTIFY appearanceChanged)
    /// The window is drawn dark: the appearance setting, or the system's for "system".
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    /// The application's settings, for the screens the view shows.
    Q_PROPERTY(jukora::SettingsStore *settings READ settings CONSTANT)

public:
    static constexpr std::chrono::milliseconds kSplashMinimum {3000};
    using State = webservice::AuthStore::State;

    ContentView(ContentViewServices services, live::Scheduler &scheduler, SettingsStore &settings,
                QObject *parent = nullptr);
    ~ContentView() override;

    // The services of the real application.
    static ContentViewServices forStores(webservice::AuthStore &auth, live::EventSession &session,
                                         live::EventRoster &roster);
    // Whether an appearance draws dark; "system" follows the desktop's palette.
    static bool isDark(AppearanceMode mode, bool systemDark);

    QString page() const;
    bool showSplash() const;
    QString startupStatus() const;
    // A start-up step has waited for the web service longer than live::kServerSlow.
    bool serverSlow() const { return m_serverSlow.isOn(); }
    bool isSyncingServerEvents() const { return m_isSyncingServerEvents; }
    bool splashMinimumElapsed() const { return m_splashMinimumElapsed; }
    QString language() const { return m_language; }
    bool dark() const { return m_dark; }
    SettingsStore *settings() const { return &m_settings; }

    // The root view came on screen: splash timer, lone saved event, and the
    // first run of the start-up task. (The settings store migrated an older
    // settings document when it loaded it.)
    Q_INVOKABLE void appeared();
    // The sign-in state changed: a new run of the start-up task.
    Q_INVOKABLE void authStateChanged();
    // The settings changed: language and appearance follow.
    void settingsChanged();

    void adoptSingleSavedEvent();
    QCoro::Task<> startupTask();
    QCoro::Task<> syncServerEventsIfNeeded();

    // The choice of the event to connect among the saved ones: the stored
    // active event while the service lists it (the one in use when the
    // program last ran), else the one used last, else the service's first.
    static std::optional<SavedEvent> chooseEvent(const QList<SavedEvent> &saved, const QStringList &serverIds,
                                                 const QString &activeId);

    static QString stateName(State state);

Q_SIGNALS:
    void pageChanged();
    void startupStatusChanged();
    void isSyncingServerEventsChanged();
    void splashMinimumElapsedChanged();
    void appearanceChanged();
    // A run of the start-up task ended (tests wait for it).
    void startupTaskFinished();

private:
    // Tells QML when the page to show changed; the log names each page once it is made.
    void updatePage();
    void setStartupStatus(const QString &text);
    void setSyncing(bool value);
    void setSplashMinimumElapsed(bool value);
    void serverSlowChanged();

    static QCoro::Task<> runStartup(QPointer<ContentView> self, quint64 run);
    static QCoro::Task<> runSync(QPointer<ContentView> self);

    ContentViewServices m_services;
    live::Scheduler &m_scheduler;
    SettingsStore &m_settings;
    QString m_startupStatus;
    bool m_isSyncingServerEvents = false;
    bool m_splashMinimumElapsed = false;
    quint64 m_run = 0;
    live::Scheduler::TaskId m_splashTimer = 0;
    // On while a start-up step (the sign-in's restore, the role, the events
    // and the connect) has waited for the web service longer than kServerSlow.
    live::DelayedFlag m_serverSlow {live::kServerSlow, [this] { serverSlowChanged(); }};
    QString m_lastPage;
    QString m_language;
    bool m_dark = false;
};

} // namespace jukora::app
