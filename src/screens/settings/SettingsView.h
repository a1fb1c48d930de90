#pragma once

#include "settings/ChangeField.h"

#include "settings/HelpActions.h"
#include "settings/ServerSwitchQueue.h"
#include "settings/StoredSecret.h"

#include "ui/ReceivedObject.h"

#include "webservice/AuthStore.h"

#include "model/AppSettings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <array>
#include <functional>
#include <optional>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class DJSoftwareManagerApi;
class EventSession;
class NavigationState;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/DJSoftwareManagerApi.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("live/NavigationState.h")
Q_MOC_INCLUDE("webservice/APIClient.h")
Q_MOC_INCLUDE("matching/StreamingSecrets.h")
Q_MOC_INCLUDE("matching/SpotifyService.h")

namespace jukora::webservice {
class APIClient;
} // namespace jukora::webservice

namespace jukora::matching {
class StreamingSecrets;
class SpotifyService;
}

namespace jukora::settings {

// The settings screen. It edits a working copy of part of the settings
// record, loaded from the settings owner each time the screen appears
// (appeared()) and written back field by field by save(), which the Save
// button and the quick tips switch run. The appearance, the language, the
// developer mode and server choice and each picked folder are stored at once
// by their own handlers, which run only for the DJ's own changes (the layout
// calls them from onToggled/onClicked/onActivated), so showing the screen never stores,
// disconnects or empties anything.
//
// Every property notifies through `changed`; a setter notifies only when the
// value changes. Tasks that outlive the screen stop at its end (QPointer).
class SettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsViewModel)
    Q_PROPERTY(jukora::matching::StreamingSecrets *streamingSecrets MEMBER m_secrets WRITE setStreamingSecrets) // the Spotify client secret; JukoraApp hands in its own
    Q_PROPERTY(jukora::matching::SpotifyService *spotify READ spotify WRITE setSpotify) // the Spotify client, whose credentials a saved change drops; JukoraApp hands in its own
    Q_PROPERTY(jukora::webservice::APIClient *client MEMBER m_client WRITE setClient) // the web service; JukoraApp hands in its own
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the record edited here
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // left on a server switch; saves a new PIN
    Q_PROPERTY(jukora::settings::ServerSwitchQueue *serverSwitches READ serverSwitches WRITE setServerSwitches NOTIFY
                   serverSwitchesChanged) // the switches, which outlive the screen
    Q_PROPERTY(jukora::live::DJSoftwareManagerApi *djSoftware READ djSoftware WRITE setDjSoftware NOTIFY djSoftwareChanged) // checks the DJ programs' folders
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // back to the dashboard for the guide
    Q_PROPERTY(jukora::webservice::AuthStore *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(jukora::settings::HelpActions *help READ help WRITE setHelp NOTIFY helpChanged)

    // The working copy.
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY changed)
    Q_PROPERTY(bool notifyOnRequest READ notifyOnRequest WRITE setNotifyOnRequest NOTIFY changed)
    Q_PROPERTY(bool notifyOnMessage READ notifyOnMessage WRITE setNotifyOnMessage NOTIFY changed)
    Q_PROPERTY(bool notifyOnTipClick READ notifyOnTipClick WRITE setNotifyOnTipClick NOTIFY changed)
    Q_PROPERTY(bool soundEnabled READ soundEnabled WRITE setSoundEnabled NOTIFY changed)
    Q_PROPERTY(bool quickTipsEnabled READ quickTipsEnabled NOTIFY changed)
    Q_PROPERTY(QString spotifyClientId READ spotifyClientId WRITE setSpotifyClientId NOTIFY changed)
    Q_PROPERTY(QString spotifyClientSecret READ spotifyClientSecret WRITE setSpotifyClientSecret NOTIFY changed)
    Q_PROPERTY(bool spotifySecretUnreadable READ spotifySecretUnreadable NOTIFY changed) // the stored secret could not be read
    Q_PROPERTY(int appearanceMode READ appearanceModeValue NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(bool developerMode READ developerMode NOTIFY changed)
    Q_PROPERTY(int serverMode READ serverModeValue NOTIFY changed)

    // Results and progress.
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(QString saveResult READ saveResultText NOTIFY changed)
    Q_PROPERTY(bool saveResultSuccess READ saveResultSuccess NOTIFY changed)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY changed)
    Q_PROPERTY(QString connectionTestResult READ connectionTestResultText NOTIFY changed)
    Q_PROPERTY(bool connectionTestSuccess READ connectionTestSuccess NOTIFY changed)
    Q_PROPERTY(QString rekordboxStatus READ rekordboxStatusText NOTIFY changed)
    Q_PROPERTY(bool rekordboxTestSuccess READ rekordboxTestSuccess NOTIFY changed)
    Q_PROPERTY(QString virtualDJTestResult READ virtualDJTestResultText NOTIFY changed)
    Q_PROPERTY(bool virtualDJTestSuccess READ virtualDJTestSuccess NOTIFY changed)
    Q_PROPERTY(bool isReAuthenticating READ isReAuthenticating NOTIFY changed)
    Q_PROPERTY(int notificationAuthStatus READ notificationAuthStatus NOTIFY changed)

    // What the layout shows, derived from the state above and the stores.
    Q_PROPERTY(QVariantList folderRows READ folderRows NOTIFY changed)
    Q_PROPERTY(bool canTestRekordbox READ canTestRekordbox NOTIFY changed)
    Q_PROPERTY(QVariantList bridgeLines READ bridgeLines NOTIFY changed)
    Q_PROPERTY(bool bridgesAvailable READ bridgesAvailable NOTIFY changed)
    Q_PROPERTY(QString playlistStatus READ playlistStatusText NOTIFY changed)
    Q_PROPERTY(bool playlistFound READ playlistFound NOTIFY changed)
    Q_PROPERTY(bool showsDeveloperSection READ showsDeveloperSection NOTIFY changed)
    Q_PROPERTY(QString userRole READ userRole NOTIFY changed)
    Q_PROPERTY(QString roleDisplay READ roleDisplay NOTIFY changed)
    Q_PROPERTY(bool showsAdminLink READ showsAdminLink NOTIFY changed)
    Q_PROPERTY(QString activeServerUrl READ activeServerUrl NOTIFY changed)
    Q_PROPERTY(QString activeServerColor READ activeServerColor NOTIFY changed)
    Q_PROPERTY(QString serverOverride READ serverOverride NOTIFY changed)
    Q_PROPERTY(QString serverBadgeLabel READ serverBadgeLabel NOTIFY changed)
    Q_PROPERTY(QString serverBadgeColor READ serverBadgeColor NOTIFY changed)
    Q_PROPERTY(bool showsSignedInRow READ showsSignedInRow NOTIFY changed)
    Q_PROPERTY(QString signedInEmail READ signedInEmail NOTIFY changed)
    Q_PROPERTY(QString webConsoleText READ webConsoleText NOTIFY changed)
    Q_PROPERTY(QString aboutHeader READ aboutHeader NOTIFY changed)
    Q_PROPERTY(QVariantList aboutLinks READ aboutLinks NOTIFY changed)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool notificationSwitchesEnabled READ notificationSwitchesEnabled NOTIFY changed)
    Q_PROPERTY(QString notificationRow READ notificationRow NOTIFY changed) // "granted", "notRequested", "denied", ""
    Q_PROPERTY(bool canOpenNotificationPane READ canOpenNotificationPane CONSTANT)
    Q_PROPERTY(bool showsSpotifyConfirmation READ showsSpotifyConfirmation NOTIFY changed)
    Q_PROPERTY(QVariantList pollIntervalChoices READ pollIntervalChoices CONSTANT)
    // The Pro DJ Link section's QML file; empty: not in this build.

public:
    // The four folders of the DJ software section, in their order.
    enum class Folder { rekordboxDb = 0, rekordboxAppSupport = 1, serato = 2, virtualDJ = 3 };
    Q_ENUM(Folder)
    static constexpr int kFolderCount = 4;

    // A folder's state on the screen.
    struct FolderState {
        QString path;
        QByteArray bookmark;
        std::optional<bool> bookmarkValid;
        bool savedConfirm = false;
        std::optional<QString> autoDetectedPath;
    };

    // How a folder pick is offered to the DJ (the layout opens its folder dialog with it).
    struct FolderPrompt {
        QString title;          // the panel's message: the row's message with its target path
        QString acceptLabel;
        QUrl currentFolder;     // the last pick's parent, else the target's, else the home folder
        bool operator==(const FolderPrompt &) const = default;
    };

    // Notification permission as the platform reports it: 0 not yet read,
    // 1 denied, 2 authorized (3 and 4 are kept for provisional and ephemeral).
    using NotificationStatusReader = std::function<int()>;
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Starts the desktop's notification settings; false when there is none.
    using PaneOpener = std::function<bool()>;

    explicit SettingsView(QObject *parent = nullptr);
    ~SettingsView() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    ServerSwitchQueue *serverSwitches() const { return m_switches.get(); }
    void setServerSwitches(ServerSwitchQueue *switches);
    live::DJSoftwareManagerApi *djSoftware() const { return m_djSoftware; }
    void setDjSoftware(live::DJSoftwareManagerApi *djSoftware);
    live::NavigationState *navigation() const;
    void setNavigation(live::NavigationState *navigation);
    webservice::AuthStore *auth() const { return m_auth; }
    void setAuth(webservice::AuthStore *auth);
    HelpActions *help() const { return m_help; }
    void setHelp(HelpActions *help);

    // Collaborators with defaults for the application; tests hand in their own.
    void setClient(webservice::APIClient *client) { m_client = client; }
    void setStreamingSecrets(matching::StreamingSecrets *secrets) { m_secrets = secrets; }
    matching::SpotifyService *spotify() const { return m_spotify; }
    void setSpotify(matching::SpotifyService *spotify) { m_spotify = spotify; }
    void setNotificationStatusReader(NotificationStatusReader reader) { m_readNotificationStatus = std::move(reader); }
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    void setPaneOpener(PaneOpener opener, bool available);
    void setVersion(QString shortVersion, QString build);

    // ---- State ----------------------------------------------------------------------
    int pollInterval() const { return int(m_pollInterval); }
    void setPollInterval(int value) { assign(m_pollInterval, qint64(value)); }
    // The notification switches take effect when switched: each stores its
    // own value at once (nothing else the form holds).
    bool notifyOnRequest() const { return m_notifyOnRequest; }
    void setNotifyOnRequest(bool v) { applySwitch(m_notifyOnRequest, v, &AppSettings::notifyOnNewRequest); }
    bool notifyOnMessage() const { return m_notifyOnMessage; }
    void setNotifyOnMessage(bool v) { applySwitch(m_notifyOnMessage, v, &AppSettings::notifyOnMessage); }
    bool notifyOnTipClick() const { return m_notifyOnTipClick; }
    void setNotifyOnTipClick(bool v) { applySwitch(m_notifyOnTipClick, v, &AppSettings::notifyOnTipClick); }
    bool soundEnabled() const { return m_soundEnabled; }
    void setSoundEnabled(bool v) { applySwitch(m_soundEnabled, v, &AppSettings::soundEnabled); }
    bool quickTipsEnabled() const { return m_quickTipsEnabled; }
    QString spotifyClientId() const { return m_spotifyClientId; }
    void setSpotifyClientId(const QString &v) { assign(m_spotifyClientId, v); }
    QString spotifyClientSecret() const { return m_spotifyClientSecret; }
    void setSpotifyClientSecret(const QString &v)
    {
        if (v != m_spotifyClientSecret)
            m_spotifySecret.edited(); // a secret load still on its way no longer lands
        assign(m_spotifyClientSecret, v);
    }
    // The stored client secret could not be read (the field shows empty).
    bool spotifySecretUnreadable() const { return m_spotifySecret.unreadable(); }
    AppearanceMode appearanceMode() const { return m_appearanceMode; }
    int appearanceModeValue() const { return int(m_appearanceMode); }
    QString language() const { return m_language; }
    bool developerMode() const { return m_developerMode; }
    ServerMode serverMode() const { return m_serverMode; }
    int serverModeValue() const { return int(m_serverMode); }
    const FolderState &folder(Folder which) const { return m_folders[size_t(which)]; }

    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &saveResult() const { return m_saveResult; }
    QString saveResultText() const { return m_saveResult.value_or(QString()); }
    bool saveResultSuccess() const { return m_saveResultSuccess; }
    bool isTesting() const { return m_isTesting; }
    const std::optional<QString> &connectionTestResult() const { return m_connectionTestResult; }
    QString connectionTestResultText() const { return m_connectionTestResult.value_or(QString()); }
    bool connectionTestSuccess() const { return m_connectionTestSuccess; }
    const std::optional<QString> &rekordboxStatus() const { return m_rekordboxStatus; }
    QString rekordboxStatusText() const { return m_rekordboxStatus.value_or(QString()); }
    bool rekordboxTestSuccess() const { return m_rekordboxTestSuccess; }
    const std::optional<QString> &virtualDJTestResult() const { return m_virtualDJTestResult; }
    QString virtualDJTestResultText() const { return m_virtualDJTestResult.value_or(QString()); }
    bool virtualDJTestSuccess() const { return m_virtualDJTestSuccess; }
    bool isReAuthenticating() const;
    int notificationAuthStatus() const { return m_notificationAuthStatus; }
    const std::optional<QString> &djEmail() const { return m_djEmail; }

    // ---- Derived --------------------------------------------------------------------
    QVariantList folderRows() const;
    bool canTestRekordbox() const;
    QVariantList bridgeLines() const;
    bool bridgesAvailable() const;
    QString playlistStatusText() const;
    bool playlistFound() const;
    bool showsDeveloperSection() const;
    QString userRole() const;
    QString roleDisplay() const;
    bool showsAdminLink() const;
    QString activeServerUrl() const;
    QString activeServerColor() const;
    QString serverOverride() const;
    QString serverBadgeLabel() const;
    QString serverBadgeColor() const;
    bool showsSignedInRow() const;
    QString signedInEmail() const;
    QString webConsoleText() const;
    QString aboutHeader() const;
    QVariantList aboutLinks() const;
    QString versionLabel() const;
    QString versionText() const { return m_versionText; }
    bool notificationSwitchesEnabled() const { return m_notificationAuthStatus == 2; }
    QString notificationRow() const;
    bool canOpenNotificationPane() const { return m_paneAvailable; }
    bool showsSpotifyConfirmation() const { return !m_spotifyClientId.isEmpty(); }
    QVariantList pollIntervalChoices() const;

    // The expected folder of a row: the one found (Wine prefixes first), else
    // the home folder's own place ("~/…" without a home folder).
    QString targetPath(Folder which) const;
    // The places a row looks in, in order (platform::locationsLookedIn).
    static QStringList lookedIn(Folder which);
    // What the row shows: the folder found, else every place looked in.
    QString targetText(Folder which) const;
    FolderPrompt folderPrompt(Folder which) const;
    QString effectiveRekordboxDbFolder() const;
    QString effectiveRekordboxAppSupportFolder() const;
    // The master database of a rekordbox database folder: `folder` +
    // "/master.db" when that is a file; nothing otherwise (no folder, or one
    // without it). The rows, the test and the key row all ask this.
    static std::optional<QString> masterDatabaseIn(const QString &folder);
    // What the DJ reads about a rekordbox database folder without a master
    // database ("Keine master.db gefunden in: …"); empty when it holds one.
    QString missingDatabaseText(const QString &folder) const;
    // Each word with its first letter upper case and the rest lower case.
    static QString capitalisedWords(const QString &text);
    // The version text: `shortVersion` or "—", then " (build)" when there is one.
    static QString versionTextOf(const QString &shortVersion, const QString &build);
    // The about section's address on the product web site; `english` picks "en".
    static QUrl siteUrl(const QString &path, bool english);

    // ---- Actions --------------------------------------------------------------------
    // Loads the working copy, detects the folders and starts the account task.
    Q_INVOKABLE void appeared();
    // The working copy from the record; the Spotify client secret follows from
    // the secret store when it answers (which may wait for an unlock).
    void loadFromStore();
    void detectFolders();
    QCoro::Task<> loadAccountInfo();
    QCoro::Task<> fetchAccountEmail();

    // The save routine: the record at once, the client secret when the secret
    // store answers; its outcome is in saveResult and saveResultSuccess
    // (isSaving until then).
    Q_INVOKABLE void save();
    // Reads the stored client secret again (after a failed read).
    Q_INVOKABLE void readSpotifySecretAgain();
    // The quick tips switch, changed by the DJ: keeps the value and saves.
    Q_INVOKABLE void setQuickTipsByUser(bool enabled);

    Q_INVOKABLE void restartGuide();
    Q_INVOKABLE void loadDemoData();
    Q_INVOKABLE void clearDemoData();
    Q_INVOKABLE void applyAppearanceMode(int mode);
    Q_INVOKABLE void applyLanguage(const QString &language);

    // Asks the layout to open its folder dialog for the row (folderPickRequested).
    Q_INVOKABLE void pickFolder(int row);
    // The folder the DJ chose in that dialog; stored at once.
    Q_INVOKABLE void folderChosen(int row, const QUrl &url);
    void saveFolderSelection(Folder which, const QString &chosenPath);
    Q_INVOKABLE void testRekordbox();
    Q_INVOKABLE void testVirtualDJ();
    Q_INVOKABLE void refreshBridgeStatuses();
    Q_INVOKABLE void testConnection();
    QCoro::Task<> runConnectionTest();
    QCoro::Task<> runRekordboxTest(QString masterDbPath, QString appSupportPath);
    QCoro::Task<> runVirtualDJTest();

    Q_INVOKABLE void requestNotificationPermission();
    Q_INVOKABLE void openSystemNotificationSettings();
    void refreshNotificationStatus();

    // The developer switch and the server picker, changed by the DJ.
    Q_INVOKABLE void developerModeChanged(bool enabled);
    Q_INVOKABLE void serverModeChanged(int mode);

    Q_INVOKABLE void openWebConsole();
    Q_INVOKABLE void openAdmin();
    Q_INVOKABLE void openAboutLink(int index);
    Q_INVOKABLE void logout();

    // Tests: how long a picked folder's confirmation stays.
    static constexpr int kSavedConfirmMs = 3000;

Q_SIGNALS:
    void settingsChanged();
    void sessionChanged();
    void serverSwitchesChanged();
    void djSoftwareChanged();
    void navigationChanged();
    void authChanged();
    void helpChanged();
    void changed();
    // Open a folder dialog for the row with these texts and start folder.
    void folderPickRequested(int row, const QString &title, const QString &acceptLabel, const QUrl &currentFolder);

private:
    void finishSave(bool recordStored, bool secretStored);
    static QCoro::Task<> loadSecret(QPointer<SettingsView> self, matching::StreamingSecrets *secrets, quint64 edit);
    static QCoro::Task<> storeSecret(QPointer<SettingsView> self, matching::StreamingSecrets *secrets, QString secret,
                                     bool recordStored, std::function<void()> reset, quint64 save);
    template <typename T>
    void assign(T &field, const T &value)
    {
        if (changeField(field, value))
            Q_EMIT changed();
    }
    // Shows and stores one switch; a store that refuses it shows the stored value again.
    void applySwitch(bool &field, bool value, bool AppSettings::*stored);
    FolderState &folderState(Folder which) { return m_folders[size_t(which)]; }
    static QString home();
    // The handed-in client and secret store; nullptr (logged) when none were.
    webservice::APIClient *client() const;
    matching::StreamingSecrets *secrets() const;
    QString baseUrl() const;
    bool english() const;
    // Queues a switch to the server now stored (the ServerSwitchQueue handed in).
    void startNextReAuthentication();

    ui::ReceivedObject<SettingsStore> m_settings {this};
    ui::ReceivedObject<live::EventSession> m_session {this};
    live::DJSoftwareManagerApi *m_djSoftware = nullptr; // lives as long as the application
    ui::ReceivedObject<live::NavigationState> m_navigation {this};
    QPointer<webservice::AuthStore> m_auth;
    QPointer<HelpActions> m_help;
    webservice::APIClient *m_client = nullptr;
    matching::StreamingSecrets *m_secrets = nullptr;
    matching::SpotifyService *m_spotify = nullptr;
    NotificationStatusReader m_readNotificationStatus;
    UrlOpener m_openUrl;
    PaneOpener m_openPane;
    bool m_paneAvailable = false;
    QString m_versionText;

    qint64 m_pollInterval = 3;
    bool m_notifyOnRequest = false;
    bool m_notifyOnMessage = true;
    bool m_notifyOnTipClick = true;
    bool m_soundEnabled = true;
    bool m_quickTipsEnabled = true;
    std::array<FolderState, kFolderCount> m_folders;
    QString m_spotifyClientId;
    QString m_spotifyClientSecret;
    AppearanceMode m_appearanceMode = AppearanceMode::system;
    QString m_language = QStringLiteral("de");
    bool m_developerMode = false;
    ServerMode m_serverMode = ServerMode::production;
    std::optional<QString> m_djEmail;
    int m_notificationAuthStatus = 0;

    bool m_isSaving = false;
    quint64 m_saves = 0;       // numbers the saves: only the newest shows its outcome
    StoredSecret m_spotifySecret; // the client secret as the secret store gave it
    std::optional<QString> m_saveResult;
    bool m_saveResultSuccess = true;
    bool m_isTesting = false;
    std::optional<QString> m_connectionTestResult;
    bool m_connectionTestSuccess = false;
    std::optional<QString> m_rekordboxStatus;
    bool m_rekordboxTestSuccess = false;
    std::optional<QString> m_virtualDJTestResult;
    bool m_virtualDJTestSuccess = false;

    // The session's queue of server switches, followed.
    ui::ReceivedObject<ServerSwitchQueue> m_switches {this, [this] { Q_EMIT changed(); }};
};

} // namespace jukora::settings
