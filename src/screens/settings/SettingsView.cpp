/*
 * Keeps the settings screen's working copy and moves it between the record, the secret store and
 * the layout. loadFromStore() fills the fields at once and lets the Spotify secret follow through
 * loadSecret(). save() writes the record first and the secret after it, and finishSave() reports
 * the outcome. The apply handlers go past that form and store a single field straight away.
 * Waiting work runs in static coroutines that take a QPointer to the view and a number, so an
 * answer that comes too late is dropped.
 */
#include "SettingsView.h"
#include "ui/HandedIn.h"

#include "live/DJSoftwareManagerApi.h"
#include "live/EventSession.h"
#include "live/NavigationState.h"
#include "model/SettingsStore.h"
#include "model/TextTrim.h"
#include "settings/PathPickerRow.h"

#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/ServerTarget.h"

#include "model/LocalizedString.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace jukora::settings {

namespace {

// The desktop's notification settings, when one of the known panels is installed.
QStringList notificationPaneCommand()
{
    // With both panels installed GNOME's wins. The first entry is the program and the rest are its
    // arguments, which is how m_openPane splits the list.
    if (!QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")).isEmpty())
        return {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")};
    if (!QStandardPaths::findExecutable(QStringLiteral("systemsettings")).isEmpty())
        return {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")};
    return {};
}

} // namespace

SettingsView::SettingsView(QObject *parent)
    : QObject(parent)
{
    m_readNotificationStatus = [] {
        // The desktop asks no permission: a notification server running on
        // the session bus is the "authorized" of other platforms.
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // The order of the tests matters: interface() can be null without a bus connection. A
        // failed query yields false from value() and so counts as not running.
        const bool running = bus.isConnected() && bus.interface()
            && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
        // This reader answers 2 or 1 and never 0, so 0 remains only until the first
        // refreshNotificationStatus().
        return running ? 2 : 1;
    };
    m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    const QStringList pane = notificationPaneCommand();
    m_paneAvailable = !pane.isEmpty();
    // The command is looked up once and captured by value, so a panel installed later is not
    // noticed by this view. The empty test must come first, because first() needs an entry.
    m_openPane = [pane] { return !pane.isEmpty() && QProcess::startDetached(pane.first(), pane.mid(1)); };
#ifdef JUKORA_BUILD_NUMBER
    // The macro must expand to a quoted string, since QStringLiteral takes only a literal.
    setVersion(QCoreApplication::applicationVersion(), QStringLiteral(JUKORA_BUILD_NUMBER));
#else
    setVersion(QCoreApplication::applicationVersion(), QString());
#endif
}

SettingsView::~SettingsView() = default;

SettingsStore *SettingsView::settings() const
{
    return m_settings.get();
}

live::EventSession *SettingsView::session() const
{
    return m_session.get();
}

live::NavigationState *SettingsView::navigation() const
{
    return m_navigation.get();
}

void SettingsView::setSettings(SettingsStore *settings)
{
    // reset() answers false when nothing changed; stopping there keeps the signals from firing
    // again and the connection below from being made twice.
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &SettingsView::changed);
    Q_EMIT settingsChanged();
    Q_EMIT changed();
}

void SettingsView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    Q_EMIT sessionChanged();
    Q_EMIT changed();
}

void SettingsView::setServerSwitches(ServerSwitchQueue *switches)
{
    if (!m_switches.reset(switches))
        return;
    // A switch asked for on an earlier showing of this screen is followed too.
    m_switches.connect(&ServerSwitchQueue::changed, &SettingsView::changed);
    Q_EMIT serverSwitchesChanged();
    Q_EMIT changed();
}

void SettingsView::setDjSoftware(live::DJSoftwareManagerApi *djSoftware)
{
    if (m_djSoftware == djSoftware)
        return;
    m_djSoftware = djSoftware;
    Q_EMIT djSoftwareChanged();
}

void SettingsView::setNavigation(live::NavigationState *navigation)
{
    if (!m_navigation.reset(navigation))
        return;
    Q_EMIT navigationChanged();
}

// Without a queue handed in, no switch counts as running.
bool SettingsView::isReAuthenticating() const
{
    return m_switches && m_switches->isSwitching();
}

void SettingsView::setAuth(webservice::AuthStore *auth)
{
    if (m_auth == auth)
        return;
    // The old store has to be let go first, or its role changes would go on refreshing this
    // screen. A store already destroyed reads as null here, and Qt has dropped its connections
    // itself.
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth)
        connect(m_auth, &webservice::AuthStore::userRoleChanged, this, &SettingsView::changed);
    Q_EMIT authChanged();
    Q_EMIT changed();
}

void SettingsView::setHelp(HelpActions *help)
{
    if (m_help == help)
        return;
    m_help = help;
    Q_EMIT helpChanged();
}

// canOpenNotificationPane is a CONSTANT property and nothing is emitted here, so a layout that has
// already read it keeps the old answer. Call this before the layout is loaded; the same goes for
// setVersion().
void SettingsView::setPaneOpener(PaneOpener opener, bool available)
{
    m_openPane = std::move(opener);
    m_paneAvailable = available;
}

void SettingsView::setVersion(QString shortVersion, QString build)
{
    m_versionText = versionTextOf(shortVersion, build);
}

webservice::APIClient *SettingsView::client() const
{
    return ui::handedIn(m_client, this, "client");
}

matching::StreamingSecrets *SettingsView::secrets() const
{
    return ui::handedIn(m_secrets, this, "streamingSecrets");
}

bool SettingsView::english() const
{
    // Asks the stored record, not the working copy, and compares exactly: "en" is English, while
    // "en-GB", "de" or having no record is not.
    return m_settings && m_settings->current().language == QLatin1String("en");
}

// ---- Appearance and saving --------------------------------------------------------------

void SettingsView::appeared()
{
    loadFromStore();
    detectFolders();
    [](QPointer<SettingsView> self) -> QCoro::Task<> {
        if (self)
            co_await self->loadAccountInfo();
    }(QPointer<SettingsView>(this));
}

void SettingsView::loadFromStore()
{
    if (!m_settings)
        return;
    const AppSettings &s = m_settings->current();
    m_pollInterval = s.pollIntervalSecs;
    m_notifyOnRequest = s.notifyOnNewRequest;
    m_notifyOnMessage = s.notifyOnMessage;
    m_notifyOnTipClick = s.notifyOnTipClick;
    m_soundEnabled = s.soundEnabled;
    m_quickTipsEnabled = s.quickTipsEnabled;
    // The order must match the Folder enum, which indexes m_folders, and the fixed indices in
    // save(): 0 and 1 for rekordbox, 2 for Serato, 3 for VirtualDJ. Swapping two rows here would
    // save one program's folder as another's.
    const std::array<std::pair<QString, QByteArray>, kFolderCount> stored {{
        {s.lastRekordboxPath, s.lastRekordboxBookmark},
        {s.lastRekordboxAppSupportPath, s.lastRekordboxAppSupportBookmark},
        {s.lastSeratoPath, s.lastSeratoBookmark},
        {s.lastVirtualDJPath, s.lastVirtualDJBookmark},
    }};
    // Only the path and bookmark come from the record; the other parts of a FolderState, such as
    // autoDetectedPath, keep their values.
    for (size_t i = 0; i < stored.size(); ++i) {
        m_folders[i].path = stored[i].first;
        m_folders[i].bookmark = stored[i].second;
    }
    m_developerMode = s.developerModeEnabled;
    m_serverMode = s.serverMode;
    m_appearanceMode = s.appearanceMode;
    m_language = s.language;
    m_spotifyClientId = s.spotifyClientId;
    // One signal for the whole batch: the fields above are set directly, not through assign(),
    // which would notify for each.
    Q_EMIT changed();
    // The secret lives in the secret store; an older one still in the record
    // moves there now. The store may wait for an unlock prompt: the screen
    // goes on meanwhile and may be gone when it answers.
    loadSecret(QPointer<SettingsView>(this), secrets(), m_spotifySecret.beginLoad());
}

void SettingsView::readSpotifySecretAgain()
{
    loadSecret(QPointer<SettingsView>(this), secrets(), m_spotifySecret.beginLoad());
}

// Static, with the view passed as a QPointer, because the screen can be freed during the await.
// `edit` is the number beginLoad() gave out, by which land() tells whether this answer is still
// wanted.
QCoro::Task<> SettingsView::loadSecret(QPointer<SettingsView> self, matching::StreamingSecrets *secrets, quint64 edit)
{
    if (!secrets)
        co_return; // shown empty (logged)
    const platform::SecretText secret = co_await secrets->loadSpotifyClientSecret();
    if (!self)
        co_return;
    // Nothing when loaded again or typed meanwhile. Not readable: shown empty,
    // said so, and saving the empty field removes nothing.
    if (const std::optional<QString> shown = self->m_spotifySecret.land(edit, secret)) {
        self->m_spotifyClientSecret = *shown;
        Q_EMIT self->changed();
    }
}

// Writes the record synchronously and leaves only the secret to a coroutine. When the secret needs
// no change, the whole save ends before this method returns; otherwise isSaving stays true until
// the store answers.
void SettingsView::save()
{
    if (!m_settings)
        return;
    ++m_saves; // an earlier save still waiting for the secret store no longer reports
    m_isSaving = true;
    // Takes the previous outcome off the screen while this save is under way.
    m_saveResult.reset();
    Q_EMIT changed();

    // Spaces and tabs go; line breaks stay.
    const QString clientId = trimmedOfSpacesAndTabs(m_spotifyClientId);
    // Only the stored values are trimmed; the fields on the screen keep what was typed.
    const QString clientSecret = trimmedOfSpacesAndTabs(m_spotifyClientSecret);

    const auto &folders = m_folders;
    // The update covers just the fields named here. The developer mode and server choice are left
    // out, so a save cannot overwrite what their own handlers stored.
    const bool stored = m_settings->update([&](AppSettings &s) {
        s.pollIntervalSecs = m_pollInterval;
        s.notifyOnNewRequest = m_notifyOnRequest;
        s.notifyOnMessage = m_notifyOnMessage;
        s.notifyOnTipClick = m_notifyOnTipClick;
        s.soundEnabled = m_soundEnabled;
        s.quickTipsEnabled = m_quickTipsEnabled;
        s.lastRekordboxPath = folders[0].path;
        s.lastRekordboxBookmark = folders[0].bookmark;
        s.lastRekordboxAppSupportPath = folders[1].path;
        s.lastRekordboxAppSupportBookmark = folders[1].bookmark;
        s.lastSeratoPath = folders[2].path;
        s.lastSeratoBookmark = folders[2].bookmark;
        s.lastVirtualDJPath = folders[3].path;
        s.lastVirtualDJBookmark = folders[3].bookmark;
        s.appearanceMode = m_appearanceMode;
        s.language = m_language;
        s.spotifyClientId = clientId;
        // Never in the clear: the secret goes to the secret store below, and
        // an older copy here is cleared only once the secret store took it.
    });
    // Kept as a callback because its moment differs: it runs right away when the secret stays as
    // it is, but only after the secret store has answered otherwise. Run earlier, it could let the
    // client pick up the old secret again.
    std::function<void()> reset;
    if (stored && !m_spotifyClientId.isEmpty()) {
        // The client reads the new credentials at its next use.
        if (matching::SpotifyService *spotify = ui::handedIn(m_spotify, this, "spotify"))
            reset = [spotify = QPointer<matching::SpotifyService>(spotify)] {
                if (spotify)
                    spotify->resetConfig();
            };
    }
    // With no secret typed and none read there is nothing to delete.
    if (!stored || m_spotifySecret.saveStep(clientSecret) == StoredSecret::SaveStep::keep) {
        if (reset)
            reset();
        // Passing true for the secret means that nothing went wrong with it, so the message
        // depends on the record alone. A record that was refused ends here too, and its secret is
        // not sent to the store.
        finishSave(stored, true);
        return;
    }
    storeSecret(QPointer<SettingsView>(this), secrets(), clientSecret, stored, reset, m_saves);
}

// The arguments are taken by value so that they live in the coroutine's frame across the await;
// save() has returned by then.
QCoro::Task<> SettingsView::storeSecret(QPointer<SettingsView> self, matching::StreamingSecrets *secrets, QString secret,
                                        bool recordStored, std::function<void()> reset, quint64 save)
{
    // Without the secret store the secret is not saved (logged).
    bool secretStored = false;
    if (secrets)
        secretStored = co_await secrets->storeSpotifyClientSecret(secret);
    // The Spotify client reads the new secret whether or not the screen is still there.
    if (reset)
        reset();
    // If save 4 is waiting when save 5 starts, m_saves is 5 and save 4 ends here without a
    // message; save 5 reports instead.
    if (!self || self->m_saves != save)
        co_return;
    // Told only after a success, so that after a failure the next save compares with the earlier
    // state and can try again.
    if (secretStored)
        self->m_spotifySecret.stored(secret);
    self->finishSave(recordStored, secretStored);
}

// A failed record outranks the secret: true and true gives settings_saved, true and false gives
// settings_secret_not_saved, and a false record gives settings_save_failed whatever the secret
// did.
void SettingsView::finishSave(bool recordStored, bool secretStored)
{
    if (!m_settings)
        return;
    platform::PreferencesStore &preferences = m_settings->preferences();
    if (recordStored && secretStored) {
        m_saveResult = localizedString(QStringLiteral("settings_saved"), preferences);
        m_saveResultSuccess = true;
    } else {
        m_saveResult = localizedString(recordStored ? QStringLiteral("settings_secret_not_saved")
                                                    : QStringLiteral("settings_save_failed"),
                                       preferences);
        m_saveResultSuccess = false;
    }
    m_isSaving = false;
    Q_EMIT changed();
}

// Unlike the notification switches this runs the full save, so other unsaved edits in the form are
// stored along with it.
void SettingsView::setQuickTipsByUser(bool enabled)
{
    m_quickTipsEnabled = enabled;
    save();
}

// ---- Help, appearance, language --------------------------------------------------------

void SettingsView::restartGuide()
{
    // The dashboard is selected before the guide starts, and only when another page is showing.
    if (m_navigation && m_navigation->selectedNavigation() != live::NavigationItem::dashboard)
        m_navigation->setSelectedNavigation(live::NavigationItem::dashboard);
    if (m_help)
        m_help->restartGuide();
}

void SettingsView::loadDemoData()
{
    if (m_help)
        m_help->loadDemoData();
}

void SettingsView::clearDemoData()
{
    if (m_help)
        m_help->clearDemoData();
}

void SettingsView::applyAppearanceMode(int mode)
{
    // The number comes from the layout, so it is checked before the cast; a value outside the
    // enum's range changes neither screen nor record.
    if (mode < 0 || mode > int(AppearanceMode::dark) || !m_settings)
        return;
    const auto value = AppearanceMode(mode);
    assign(m_appearanceMode, value);
    m_settings->update([value](AppSettings &s) { s.appearanceMode = value; });
}

// Shows the new value first, then stores that one member. If sound goes from on to off and the
// store refuses, the field turns off and then back to on, each with its own signal. Without a
// record the value stays in the working copy only.
void SettingsView::applySwitch(bool &field, bool value, bool AppSettings::*stored)
{
    assign(field, value);
    if (m_settings && !m_settings->update([&](AppSettings &s) { s.*stored = value; }))
        assign(field, m_settings->current().*stored);
}

// Does nothing without a record, so the shown language cannot move away from a stored one.
void SettingsView::applyLanguage(const QString &language)
{
    if (!m_settings)
        return;
    assign(m_language, language);
    m_settings->update([language](AppSettings &s) { s.language = language; });
}

// Pairs a text key with its seconds: settings_5_seconds carries 5, the number setPollInterval()
// takes. The view's starting value of 3 is among the choices.
QVariantList SettingsView::pollIntervalChoices() const
{
    QVariantList out;
    const std::array<std::pair<const char *, int>, 5> choices {{{"settings_1_second", 1},
                                                                 {"settings_2_seconds", 2},
                                                                 {"settings_3_seconds", 3},
                                                                 {"settings_5_seconds", 5},
                                                                 {"settings_10_seconds", 10}}};
    for (const auto &[key, value] : choices)
        out.append(QVariantMap {{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("value"), value}});
    return out;
}

// ---- Notifications ---------------------------------------------------------------------

void SettingsView::refreshNotificationStatus()
{
    // A reader handed in through the setter may be an empty function, and calling that would
    // throw; the last status then stays.
    if (m_readNotificationStatus)
        assign(m_notificationAuthStatus, m_readNotificationStatus());
}

void SettingsView::requestNotificationPermission()
{
    // Nothing to ask on the desktop: read what is there again.
    refreshNotificationStatus();
}

void SettingsView::openSystemNotificationSettings()
{
    if (m_openPane)
        m_openPane();
}

QString SettingsView::notificationRow() const
{
    // Provisional and ephemeral permission (3 and 4) read as granted in this row, whereas
    // notificationSwitchesEnabled() accepts 2 alone. An unknown number gives an empty text.
    switch (m_notificationAuthStatus) {
    case 0:
        return QStringLiteral("notRequested");
    case 1:
        return QStringLiteral("denied");
    case 2:
    case 3:
    case 4:
        return QStringLiteral("granted");
    default:
        return {};
    }
}

} // namespace jukora::settings

#include "moc_SettingsView.cpp"
#include "moc_HelpActions.cpp"

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_StreamingTypes.cpp"
