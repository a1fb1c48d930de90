#pragma once

#include "BanListModel.h"
#include "DeviceListModel.h"

#include "live/ActionGuard.h"
#include "live/MessageStore.h"
#include "live/Scheduler.h"
#include "live/WritesOut.h"
#include "model/ModerationSettings.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

Q_MOC_INCLUDE("webservice/APIClient.h")

namespace jukora::webservice {
class APIClient;
}

namespace jukora::moderation {

class AddBanSheet;

// The moderation screen: bans, the active event's guest devices and the
// automatic-ban settings with the name block list, in three tabs. It loads
// its data itself and changes it only through the web service.
//
// The error line shows on every tab; it is cleared when a settings save
// starts. Saving the settings is offered only once a load succeeded: before
// that the form shows defaults, and saving them would empty the block list.
// The device list remembers the event it was loaded for, and a ban made from
// it carries that event; once another event is active such a ban is refused
// with the short line of a list of another event, and the active event's
// list is loaded in its place.
//
// The ban list names the guest by the service's `guest_name` (the name used
// when the ban was made), else the last name of the device's messages here,
// else the device list's names; the device id is the second line. A ban from
// the device list asks first; every ban confirms with a short notice and
// offers the guest's open requests for declining in one step.
//
// An unban is pressed once: its row's button rests while it is on its way
// and a second press sends nothing. Out longer than live::kServerSlow its
// outcome is unsure (the error line says so) and the ban list is read again;
// a list without the ban settles it, whatever its answer says later.
class ModerationView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ModerationViewModel)
    Q_PROPERTY(jukora::webservice::APIClient *client MEMBER m_client WRITE setClient) // the web service; JukoraApp hands in its own
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore WRITE setMessageStore NOTIFY messageStoreChanged) // guests' names for devices
    Q_PROPERTY(jukora::SettingsStore *settingsStore READ settingsStore WRITE setSettingsStore NOTIFY settingsStoreChanged) // the active event
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    // The lists as their counted base, which QML knows (a template base it cannot name).
    Q_PROPERTY(jukora::ui::CountedListModel *banRows READ banRows CONSTANT)       // BanListModel
    Q_PROPERTY(jukora::ui::CountedListModel *deviceRows READ deviceRows CONSTANT) // DeviceListModel
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showAddBanSheet READ showAddBanSheet WRITE setShowAddBanSheet NOTIFY showAddBanSheetChanged)
    Q_PROPERTY(bool autoBanEnabled READ autoBanEnabled WRITE setAutoBanEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int messagesPerWindow READ messagesPerWindow WRITE setMessagesPerWindow NOTIFY settingsChanged)
    Q_PROPERTY(int windowMinutes READ windowMinutes WRITE setWindowMinutes NOTIFY settingsChanged)
    Q_PROPERTY(int banDurationMinutes READ banDurationMinutes WRITE setBanDurationMinutes NOTIFY settingsChanged)
    Q_PROPERTY(QStringList nameBlocklist READ nameBlocklist NOTIFY settingsChanged)
    Q_PROPERTY(QString messagesLabel READ messagesLabel NOTIFY settingsChanged)
    Q_PROPERTY(QString windowLabel READ windowLabel NOTIFY settingsChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY settingsChanged)
    Q_PROPERTY(QString newBlockword READ newBlockword WRITE setNewBlockword NOTIFY newBlockwordChanged)
    Q_PROPERTY(bool canAddBlockword READ canAddBlockword NOTIFY newBlockwordChanged)
    Q_PROPERTY(bool isSavingSettings READ isSavingSettings NOTIFY savingChanged)
    Q_PROPERTY(bool settingsLoaded READ settingsLoaded NOTIFY savingChanged)
    Q_PROPERTY(bool canSaveSettings READ canSaveSettings NOTIFY savingChanged)
    /// The ban asked about, waiting for the DJ's yes: its question and the device line.
    Q_PROPERTY(bool showBanConfirm READ showBanConfirm NOTIFY banFlowChanged)
    Q_PROPERTY(QString banConfirmTitle READ banConfirmTitle NOTIFY banFlowChanged)
    Q_PROPERTY(QString banConfirmMessage READ banConfirmMessage NOTIFY banFlowChanged)
    /// A short confirmation of the last ban or decline; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY banFlowChanged)
    /// "Decline 3 open requests" after a ban of a guest with open requests; empty otherwise.
    Q_PROPERTY(QString declineOffer READ declineOffer NOTIFY banFlowChanged)
    Q_PROPERTY(bool isDeclining READ isDeclining NOTIFY banFlowChanged)

public:
    enum class Tab { bans = 0, devices = 1, settings = 2 };
    Q_ENUM(Tab)

    // The steppers' ranges.
    static constexpr int kMessagesMin = 1, kMessagesMax = 100;
    static constexpr int kWindowMin = 1, kWindowMax = 60;
    static constexpr int kDurationMin = 5, kDurationMax = 1440;

    // A tab from its title; nothing unless the text is one exactly.
    static std::optional<Tab> tabFromTitle(const QString &title);
    static QString tabTitle(Tab tab);

    explicit ModerationView(QObject *parent = nullptr);
    ~ModerationView() override;

    live::MessageStore *messageStore() const { return m_messages.get(); }
    void setMessageStore(live::MessageStore *messages);
    SettingsStore *settingsStore() const { return m_settingsStore.get(); }
    void setSettingsStore(SettingsStore *settings);
    // The active event; empty without one (or without settings).
    QString activeEventId() const;
    void setClient(webservice::APIClient *client);
    // The clock of the unbans on their way (a test's); a real one otherwise.
    void setScheduler(live::Scheduler *scheduler) { m_scheduler.set(scheduler); }
    // The handed-in client; nullptr (logged, and "not available" shown) when none was.
    webservice::APIClient *client();

    int selectedTab() const { return m_selectedTab; }
    // Loads the new tab's data (not for the first value).
    void setSelectedTab(int tab);
    QStringList tabTitles() const;

    const QList<GuestBan> &bans() const { return m_bans; }
    const QList<GuestDevice> &devices() const { return m_devices; }
    // The event the device list was loaded for; empty before a load.
    const QString &devicesEventId() const { return m_devicesEventId; }
    BanListModel *banRows() const { return m_banRows; }
    DeviceListModel *deviceRows() const { return m_deviceRows; }
    const ModerationSettings &moderationSettings() const { return m_settings; }

    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }
    bool showAddBanSheet() const { return m_showAddBanSheet; }
    void setShowAddBanSheet(bool on);

    bool autoBanEnabled() const { return m_settings.autoBanEnabled; }
    void setAutoBanEnabled(bool on);
    int messagesPerWindow() const { return int(m_settings.messagesPerWindow); }
    void setMessagesPerWindow(int value);
    int windowMinutes() const { return int(m_settings.windowMinutes); }
    void setWindowMinutes(int value);
    int banDurationMinutes() const { return int(m_settings.banDurationMinutes); }
    void setBanDurationMinutes(int value);
    QStringList nameBlocklist() const { return m_settings.nameBlocklist; }
    QString messagesLabel() const;
    QString windowLabel() const;
    QString durationLabel() const;
    // One step up or down a stepper (0 messages, 1 window, 2 duration), kept in range.
    Q_INVOKABLE void step(int stepper, int delta);

    QString newBlockword() const { return m_newBlockword; }
    void setNewBlockword(const QString &text);
    bool canAddBlockword() const;
    bool isSavingSettings() const { return m_isSavingSettings; }
    bool settingsLoaded() const { return m_settingsLoaded; }
    bool canSaveSettings() const { return m_settingsLoaded && !m_isSavingSettings; }

    Q_INVOKABLE void addBlockword();
    Q_INVOKABLE void removeBlockword(const QString &word);
    Q_INVOKABLE void refresh() { loadAll(); }
    Q_INVOKABLE void deleteBanAt(int row);
    // Asks first: the device's row opens the question, confirmBan bans.
    Q_INVOKABLE void askBanDeviceAt(int row);
    Q_INVOKABLE void confirmBan();
    Q_INVOKABLE void cancelBan();
    Q_INVOKABLE void banDeviceAt(int row);
    // Declines the open requests of the guest banned last, in one step.
    Q_INVOKABLE void declineBannedRequests() { declineOpenRequests(); }

    bool showBanConfirm() const { return m_banCandidate.has_value(); }
    QString banConfirmTitle() const;
    QString banConfirmMessage() const;
    QString notice() const { return m_notice; }
    QString declineOffer() const;
    bool isDeclining() const { return m_isDeclining; }
    // The name the guest used: the service's, else the last one of the
    // device's messages here, else the last one the device list names.
    QString knownGuestName(const GuestBan &ban) const;
    QString knownGuestName(const GuestDevice &device) const;
    Q_INVOKABLE void save() { saveModerationSettings(); }
    Q_INVOKABLE QString text(const QString &key) const;

    QCoro::Task<> loadAll();
    QCoro::Task<> loadTab(int tab);
    QCoro::Task<> loadBans();
    QCoro::Task<> loadSettings();
    QCoro::Task<> loadDevices();
    // Nothing while an unban of the ban is on its way.
    QCoro::Task<> deleteBan(GuestBan ban);
    bool isLifting(qint64 banId) const;
    // After a ban call whose answer was lost: the unsure line until the
    // reloaded ban list shows what the service has.
    QCoro::Task<> settleUnsure();
    QCoro::Task<> banDevice(GuestDevice device);
    QCoro::Task<> saveModerationSettings();
    QCoro::Task<> declineOpenRequests();
    // The add-ban sheet's request: the sheet may close meanwhile; its state is
    // written only while it exists, the ban list is reloaded either way.
    QCoro::Task<> createBanFromSheet(QPointer<AddBanSheet> sheet, QString deviceId, std::optional<QString> eventId,
                                     QString reason, QString banType, std::optional<qint64> durationMinutes);

Q_SIGNALS:
    void messageStoreChanged();
    void settingsStoreChanged();
    void selectedTabChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void showAddBanSheetChanged();
    void settingsChanged();
    void newBlockwordChanged();
    void savingChanged();
    void banFlowChanged();

private:
    QString nameOfDevice(const QString &deviceId, const QStringList &listedNames) const;
    void setNotice(const QString &text);
    void setErrorMessage(const QString &text);
    // Shows the list; an unban the list no longer has the ban of is settled.
    void setBans(QList<GuestBan> bans);
    void showBans();
    // An unban on its way longer than kServerSlow: unsure, and the list is read.
    void unbanSlow();
    bool anyUnbanUnsure() const;
    // The list's event is no longer the active one: shows the short
    // refusal (live::listOfAnotherEventText) and says so.
    bool refusedForAnotherEvent(const QString &listEventId);
    void setDevices(QList<GuestDevice> devices);
    void setSettings(ModerationSettings settings);

    ui::ReceivedObject<live::MessageStore> m_messages {this, [this] { Q_EMIT messageStoreChanged(); }};
    ui::ReceivedObject<SettingsStore> m_settingsStore {this, [this] { Q_EMIT settingsStoreChanged(); }};
    webservice::APIClient *m_client = nullptr;
    live::SchedulerChoice m_scheduler;
    live::WritesOut m_unbans {m_scheduler, [this](const QString &) { unbanSlow(); }};
    live::ListReread m_banReread {[this] { return settleUnsure(); }};
    int m_selectedTab = int(Tab::bans);
    QList<GuestBan> m_bans;
    QList<GuestDevice> m_devices;
    QString m_devicesEventId;
    ModerationSettings m_settings = ModerationSettings::defaults();
    bool m_isLoading = false;
    QString m_errorMessage;
    bool m_showAddBanSheet = false;
    live::ReplyGeneration m_addBanSheet; // bumped when the sheet opens or closes
    QString m_newBlockword;
    bool m_isSavingSettings = false;
    bool m_settingsLoaded = false;
    BanListModel *m_banRows;
    DeviceListModel *m_deviceRows;
    std::optional<GuestDevice> m_banCandidate;
    QString m_notice;
    // The open requests of the guest banned last, offered for declining.
    QList<qint64> m_bannedOpenRequests;
    QString m_bannedOpenRequestsEvent; // the event the open requests are of
    // Bumped by every ban that makes the offer and by a decline that ends it:
    // a ban's later reload updates only the offer it made.
    live::ReplyGeneration m_declineOffers;
    bool m_isDeclining = false;
};

} // namespace jukora::moderation
