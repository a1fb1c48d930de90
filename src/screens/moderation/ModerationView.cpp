/*
 * Runs the moderation screen: it loads bans, devices and settings from the web service, keeps them
 * in members and builds the two row models from them. Requests are coroutines that hold a QPointer
 * to the view and check it after a wait, because the view can be destroyed meanwhile. A ban from
 * the device list is tied to the event that list was loaded for, kept in m_devicesEventId. Unbans
 * on their way are tracked in m_unbans until their answer, or a ban list without the ban, settles
 * them. Counters tell a finished request whether the offer or sheet it began with is still
 * current.
 */
#include "ModerationView.h"
#include "ui/HandedIn.h"

#include "AddBanSheet.h"

#include "model/LocalizedString.h"
#include "model/Tr.h"
#include "messages/BannedGuestRequests.h"
#include "messages/Conversations.h"
#include "messages/MessagesView.h"

#include "live/MessageStore.h"

#include "webservice/APIClient.h"

#include <algorithm>

namespace jukora::moderation {

using messages::screenText;
using messages::shortDeviceId;
using messages::shownGuestName;

// Searches the titles tabTitle() gives, so the two directions cannot drift apart. The comparison
// is exact, and an unknown title gives nullopt.
std::optional<ModerationView::Tab> ModerationView::tabFromTitle(const QString &title)
{
    for (Tab tab : {Tab::bans, Tab::devices, Tab::settings}) {
        if (tabTitle(tab) == title)
            return tab;
    }
    return std::nullopt;
}

QString ModerationView::tabTitle(Tab tab)
{
    switch (tab) {
    case Tab::bans: return QStringLiteral("Gesperrte Nutzer");
    case Tab::devices: return QStringLiteral("Geräte-Übersicht");
    case Tab::settings: return QStringLiteral("Konfiguration");
    }
    return {};
}

// One call to setDevices() with the devices already held is enough for a language change: it
// remakes the device rows and ends in setBans(), which remakes the ban rows.
ModerationView::ModerationView(QObject *parent)
    : QObject(parent)
    , m_banRows(new BanListModel(this))
    , m_deviceRows(new DeviceListModel(this))
{
    // The rows' texts (a ban's reason and expiry) read in the interface language of the moment.
    connect(&Tr::instance(), &Tr::languageChanged, this, [this] { setDevices(m_devices); });
}

ModerationView::~ModerationView() = default;

void ModerationView::setMessageStore(live::MessageStore *messages)
{
    if (m_messages.reset(messages))
        Q_EMIT messageStoreChanged();
}

void ModerationView::setSettingsStore(SettingsStore *settings)
{
    // When reset() reports no change, the handler below must not be connected a second time.
    if (!m_settingsStore.reset(settings))
        return;
    // The device list shown belongs to one event: after a switch the new
    // event's comes, and until then a ban from the old list is refused.
    m_settingsStore.connect(&SettingsStore::changed, [this] {
        // Fetches only while the device tab is open, since selecting that tab loads the list
        // anyway. An empty m_devicesEventId means no list has arrived yet, and a change that
        // leaves the active event alone fails the last test.
        if (m_selectedTab == int(Tab::devices) && !m_devicesEventId.isEmpty() && activeEventId() != m_devicesEventId)
            loadDevices();
    });
    Q_EMIT settingsStoreChanged();
}

// True means the caller must stop, and the error line already says why. A missing settings store
// refuses too, because there is then no active event to compare with; in that case the text says
// so instead of blaming another event.
bool ModerationView::refusedForAnotherEvent(const QString &listEventId)
{
    if (m_settingsStore && live::EventTicket(*m_settingsStore, listEventId).stillActive())
        return false;
    setErrorMessage(ui::handedIn(m_settingsStore.get(), this, "settingsStore") ? live::listOfAnotherEventText()
                                                                               : ui::notAvailableText());
    return true;
}

QString ModerationView::activeEventId() const
{
    // Empty without a store, which loadDevices() treats like having no active event.
    return m_settingsStore ? m_settingsStore->current().activeEventId : QString();
}

webservice::APIClient *ModerationView::client()
{
    // handedIn() gets the error line to report on, so callers that receive null simply return
    // without a message of their own.
    return ui::handedIn(m_client, this, "client", [this](const QString &text) { setErrorMessage(text); });
}

void ModerationView::setClient(webservice::APIClient *client)
{
    m_client = client;
}

QStringList ModerationView::tabTitles() const
{
    return {tabTitle(Tab::bans), tabTitle(Tab::devices), tabTitle(Tab::settings)};
}

QString ModerationView::text(const QString &key) const
{
    return screenText(key);
}

void ModerationView::setSelectedTab(int tab)
{
    // The range check relies on bans having the lowest and settings the highest value in Tab.
    // Choosing the tab already shown does not load it again.
    if (tab < int(Tab::bans) || tab > int(Tab::settings) || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
    loadTab(tab);
}

void ModerationView::setErrorMessage(const QString &text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    Q_EMIT errorMessageChanged();
}

void ModerationView::setShowAddBanSheet(bool on)
{
    if (m_showAddBanSheet == on)
        return;
    m_showAddBanSheet = on;
    // Bumped on opening and on closing alike, so createBanFromSheet() can tell whether the sheet
    // its request came from is still the one shown.
    m_addBanSheet.bump();
    Q_EMIT showAddBanSheetChanged();
}

// m_bans is replaced first, because both the check of the unbans and the new rows read it.
// Settling an unban here also makes deleteBan() stop when the late answer arrives.
void ModerationView::setBans(QList<GuestBan> list)
{
    m_bans = std::move(list);
    // The service no longer has the ban: its unban on its way is done.
    for (const QString &key : m_unbans.keys()) {
        // The keys are ban ids as decimal text, the form deleteBan() and isLifting() use: ban 42
        // is kept under "42".
        const qint64 id = key.toLongLong();
        if (std::none_of(m_bans.cbegin(), m_bans.cend(), [id](const GuestBan &b) { return b.id == id; }))
            m_unbans.settle(key);
    }
    showBans();
}

// Makes one row for each ban, in the order of m_bans. deleteBanAt() depends on that order, as it
// uses the row number as an index into m_bans.
void ModerationView::showBans()
{
    QList<BanRow::Look> rows;
    for (GuestBan ban : std::as_const(m_bans)) {
        // Written to the loop's own copy, so m_bans keeps what the service sent and the name is
        // looked up afresh each time the rows are made.
        ban.guestName = knownGuestName(ban);
        BanRow::Look look = BanRow::look(ban, QLocale(Tr::instance().language()));
        look.lifting = isLifting(ban.id);
        rows.append(look);
    }
    m_banRows->setRows(std::move(rows));
}

bool ModerationView::isLifting(qint64 banId) const
{
    return m_unbans.isOut(QString::number(banId));
}

// Looks only at bans still in the list, so an unban whose ban has gone no longer holds the unsure
// line.
bool ModerationView::anyUnbanUnsure() const
{
    return std::any_of(m_bans.cbegin(), m_bans.cend(),
                       [this](const GuestBan &b) { return m_unbans.isSlow(QString::number(b.id)); });
}

void ModerationView::unbanSlow()
{
    // settleUnsure() and deleteBan() recognise this line by comparing it with the same function's
    // text before they clear it, so it must not be worded differently here.
    setErrorMessage(webservice::ApiFailure::unsureDescription());
    m_banReread.ask();
}

// Walks the messages from the last to the first and takes the first name that is not blank,
// skipping the DJ's replies. Only then do the listed names count, also from the back: "Ana", "Ben"
// and a blank give "Ben". The result is trimmed, and empty when no source has a name.
QString ModerationView::nameOfDevice(const QString &deviceId, const QStringList &listedNames) const
{
    if (m_messages) {
        const QList<GuestMessage> &messages = m_messages->messages();
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if (!it->isDjReply && it->deviceId == deviceId && !it->guestName.trimmed().isEmpty())
                return it->guestName.trimmed();
        }
    }
    for (auto it = listedNames.crbegin(); it != listedNames.crend(); ++it) {
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    }
    return QString();
}

// The name stored with the ban wins. Otherwise the device list supplies names for nameOfDevice(),
// which still prefers a name from the messages. A ban on a device that is not in the list goes
// there with no listed names.
QString ModerationView::knownGuestName(const GuestBan &ban) const
{
    if (!ban.guestName.trimmed().isEmpty())
        return ban.guestName.trimmed();
    QStringList listed;
    for (const GuestDevice &device : m_devices) {
        if (device.deviceId == ban.deviceId)
            listed = device.guestNames;
    }
    return nameOfDevice(ban.deviceId, listed);
}

QString ModerationView::knownGuestName(const GuestDevice &device) const
{
    return nameOfDevice(device.deviceId, device.guestNames);
}

// The list is taken by value, so a caller may pass m_devices itself: the argument holds its own
// share of the data when the member is assigned.
void ModerationView::setDevices(QList<GuestDevice> list)
{
    m_devices = std::move(list);
    QList<DeviceRow::Look> rows;
    for (const GuestDevice &device : std::as_const(m_devices))
        rows.append(DeviceRow::look(device));
    m_deviceRows->setRows(std::move(rows));
    // The devices may name a banned guest the ban list could not.
    setBans(m_bans);
}

void ModerationView::setSettings(ModerationSettings settings)
{
    m_settings = std::move(settings);
    Q_EMIT settingsChanged();
}

// Loads the bans and the settings; the devices wait until their tab is selected. The loading flag
// falls once both have ended, whether or not they succeeded.
QCoro::Task<> ModerationView::loadAll()
{
    QPointer<ModerationView> self(this);
    m_isLoading = true;
    Q_EMIT isLoadingChanged();
    // A QCoro task starts running when it is called, so both requests are on their way before the
    // first wait. Awaiting each call directly would run them one after the other.
    QCoro::Task<> banLoad = loadBans();
    QCoro::Task<> settingsLoad = loadSettings();
    co_await std::move(banLoad);
    co_await std::move(settingsLoad);
    if (!self)
        co_return;
    m_isLoading = false;
    Q_EMIT isLoadingChanged();
}

// Touches no member after a wait, so it needs no guarded pointer of its own; the loads it calls
// have theirs.
QCoro::Task<> ModerationView::loadTab(int tab)
{
    switch (Tab(tab)) {
    case Tab::bans:
        co_await loadBans();
        break;
    case Tab::devices:
        co_await loadDevices();
        break;
    default:
        co_await loadSettings();
        break;
    }
}

QCoro::Task<> ModerationView::loadBans()
{
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    const webservice::ApiResult<QList<GuestBan>> result = co_await api->fetchBans();
    if (!self)
        co_return;
    // A failure keeps the bans already shown and changes only the error line. settleUnsure()
    // depends on that to notice a failed reload.
    if (result)
        setBans(*result);
    else
        setErrorMessage(result.failure().localizedDescription());
}

QCoro::Task<> ModerationView::settleUnsure()
{
    // The call's answer was lost: it may have acted. The ban list the
    // service gives next shows what it has; until then the line says so.
    const QString unsure = webservice::ApiFailure::unsureDescription();
    setErrorMessage(unsure);
    QPointer<ModerationView> self(this);
    co_await loadBans();
    // A failed reload left its own line instead; an unban still on its way
    // that the list does not show done is still unsure.
    if (self && m_errorMessage == unsure && !anyUnbanUnsure())
        setErrorMessage(QString());
}

QCoro::Task<> ModerationView::loadSettings()
{
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    const webservice::ApiResult<ModerationSettings> result = co_await api->fetchModerationSettings();
    if (!self || !result)
        co_return; // a failed load is silent; saving stays unavailable until one succeeds
    setSettings(*result);
    // Only the first successful load changes whether saving is possible, so later ones do not emit
    // savingChanged.
    if (!m_settingsLoaded) {
        m_settingsLoaded = true;
        Q_EMIT savingChanged();
    }
}

QCoro::Task<> ModerationView::loadDevices()
{
    // Read once, before the wait, so that the list is stored under the event it was asked for and
    // not under one that became active meanwhile.
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    const webservice::ApiResult<QList<GuestDevice>> result = co_await api->fetchGuestDevices(eventId);
    if (!self)
        co_return;
    if (!result) {
        setErrorMessage(result.failure().localizedDescription());
        co_return;
    }
    // The id and the list change together with no wait between them, since bans made from the list
    // take their event from this id. A failed load leaves both as they were.
    m_devicesEventId = eventId;
    setDevices(*result);
}

void ModerationView::deleteBanAt(int row)
{
    if (row >= 0 && row < m_bans.size())
        deleteBan(m_bans.at(row));
}

void ModerationView::banDeviceAt(int row)
{
    if (row >= 0 && row < m_devices.size())
        banDevice(m_devices.at(row));
}

void ModerationView::askBanDeviceAt(int row)
{
    // The row is checked first, so a row out of range is ignored without an error text.
    if (row < 0 || row >= m_devices.size() || refusedForAnotherEvent(m_devicesEventId))
        return;
    // A copy, so the question stays about this guest even if the list is reloaded before
    // confirmBan() or cancelBan() ends it.
    m_banCandidate = m_devices.at(row);
    Q_EMIT banFlowChanged();
}

void ModerationView::confirmBan()
{
    if (!m_banCandidate)
        return;
    const GuestDevice device = *m_banCandidate;
    // Cleared before the ban starts, so a second confirmation finds no candidate and sends
    // nothing.
    m_banCandidate.reset();
    Q_EMIT banFlowChanged();
    banDevice(device);
}

void ModerationView::cancelBan()
{
    if (!m_banCandidate)
        return;
    m_banCandidate.reset();
    Q_EMIT banFlowChanged();
}

QString ModerationView::banConfirmTitle() const
{
    if (!m_banCandidate)
        return QString();
    const QString name = knownGuestName(*m_banCandidate);
    return screenText(QStringLiteral("moderation_ban_confirm_title")).arg(shownGuestName(name));
}

QString ModerationView::banConfirmMessage() const
{
    if (!m_banCandidate)
        return QString();
    return screenText(QStringLiteral("moderation_ban_confirm_message")).arg(shortDeviceId(m_banCandidate->deviceId));
}

QString ModerationView::declineOffer() const
{
    return messages::declineOfferText(m_bannedOpenRequests.size());
}

void ModerationView::setNotice(const QString &text)
{
    if (m_notice == text)
        return;
    m_notice = text;
    // The notice shares this signal with the ban candidate and the offer to decline requests.
    Q_EMIT banFlowChanged();
}

QCoro::Task<> ModerationView::declineOpenRequests()
{
    // Stops a second run while one is waiting for its answers.
    if (m_isDeclining || m_bannedOpenRequests.isEmpty())
        co_return;
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    // Copied, because banDevice() may replace the offer during the wait; the notice at the end
    // also counts these ids and not the newer ones.
    const QList<qint64> ids = m_bannedOpenRequests;
    const QString eventId = m_bannedOpenRequestsEvent;
    // The offer is of the ban's event: declined only while it is the active one.
    if (refusedForAnotherEvent(eventId)) {
        m_bannedOpenRequests.clear();
        m_declineOffers.bump();
        Q_EMIT banFlowChanged();
        co_return;
    }
    m_isDeclining = true;
    setNotice(QString());
    Q_EMIT banFlowChanged();
    // Remembers which offer this run is working on. If another guest is banned during the wait,
    // banDevice() bumps the counter, isCurrent() turns false and that guest's offer stays.
    const live::ReplyGeneration::Value offer = m_declineOffers.current();
    const QStringList failures = co_await messages::declineRequests(*api, eventId, ids);
    if (!self)
        co_return;
    m_isDeclining = false;
    // A ban made meanwhile keeps its own offer.
    if (m_declineOffers.isCurrent(offer)) {
        m_bannedOpenRequests.clear();
        m_declineOffers.bump();
    }
    Q_EMIT banFlowChanged();
    if (failures.isEmpty()) {
        setNotice(messages::declinedNoticeText(ids.size()));
    } else {
        // Gives the number of failures with the text of the first one; the list is not empty in
        // this branch, so first() is valid.
        setErrorMessage(localizedCount(QStringLiteral("moderation_decline_failed"), failures.size()).arg(failures.first()));
    }
    // Runs after failures too, because some of the requests may have been declined all the same.
    co_await loadDevices();
}

// The ban is taken by value: the coroutine still needs it after the wait, when m_bans may have
// been replaced.
QCoro::Task<> ModerationView::deleteBan(GuestBan ban)
{
    const QString key = QString::number(ban.id);
    // One unban at a time for each ban: a repeated call while the first is on its way sends
    // nothing.
    if (m_unbans.isOut(key))
        co_return;
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    // Registered before the rows are made again, so that showBans() already finds the unban out
    // and marks the row as lifting. The ticket ties the answer to this sending.
    const live::WritesOut::Ticket write = m_unbans.sent(key);
    showBans();
    const webservice::ApiStatus result = co_await api->deleteBan(ban.id);
    if (!self)
        co_return;
    // The list told first: it is done.
    if (!m_unbans.answered(write))
        co_return;
    // Made again after answered(), so the lifting mark follows the new state when the unban failed
    // as well.
    showBans();
    // Answered: the unsure line it left goes (a failure writes its own).
    if (result && m_errorMessage == webservice::ApiFailure::unsureDescription() && !anyUnbanUnsure())
        setErrorMessage(QString());
    if (!result) {
        // If the service may have carried out the call despite the failure, the ban list is read
        // again to find out; otherwise the failure's own text is shown.
        if (result.failure().mayHaveActed())
            co_await settleUnsure();
        else
            setErrorMessage(result.failure().localizedDescription());
        co_return;
    }
    // A success needs no new fetch: the ban is dropped from a copy, and setBans() replaces the
    // list and makes the rows.
    QList<GuestBan> kept = m_bans;
    kept.removeIf([&ban](const GuestBan &b) { return b.id == ban.id; });
    setBans(std::move(kept));
}

QCoro::Task<> ModerationView::banDevice(GuestDevice device)
{
    // The device list belongs to the event it was loaded for: so do the ban,
    // the list reloaded after it and the offer to decline the guest's open
    // requests, whichever event is active by the time the replies come.
    const QString banEvent = m_devicesEventId;
    const std::optional<QString> eventId = banEvent.isEmpty() ? std::nullopt : std::optional<QString>(banEvent);
    // Checked here although askBanDeviceAt() has done so, because the active event can change
    // while the question is open, and banDeviceAt() comes here without asking.
    if (refusedForAnotherEvent(banEvent))
        co_return;
    // Comes after the refusal check, whose message has to stay, and before client(), which may
    // write one.
    setErrorMessage(QString());
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    // Stored as the kind of ban; the list words it in the language of the moment.
    const QString reason = GuestBan::manualReason();
    const QString type = QStringLiteral("permanent");
    const webservice::ApiResult<qint64> result = co_await api->createBan(device.deviceId, eventId, reason, type, std::nullopt);
    if (!self)
        co_return;
    if (!result) {
        if (result.failure().mayHaveActed())
            co_await settleUnsure();
        else
            setErrorMessage(result.failure().localizedDescription());
        co_return;
    }
    const QString name = knownGuestName(device);
    setNotice(screenText(QStringLiteral("moderation_banned_notice")).arg(shownGuestName(name)));
    // The first offer uses the requests known when the ban was asked for, so it is there at once;
    // the reloaded list corrects it further down.
    m_bannedOpenRequests = device.openRequestIds;
    m_bannedOpenRequestsEvent = banEvent;
    // Makes this the newest offer, so a decline still waiting for an earlier one leaves it alone.
    // The value is kept to see later whether another ban or a decline has overtaken it.
    const live::ReplyGeneration::Value offer = m_declineOffers.bump();
    Q_EMIT banFlowChanged();
    co_await loadBans();
    if (!self || banEvent.isEmpty())
        co_return;
    // Asks for the ban's event; loadDevices() would take whichever event is active now.
    const webservice::ApiResult<QList<GuestDevice>> reloaded = co_await api->fetchGuestDevices(banEvent);
    if (!self)
        co_return;
    if (!reloaded) {
        setErrorMessage(reloaded.failure().localizedDescription());
        co_return;
    }
    // The list shown is replaced only while it is still the ban's event's.
    if (m_devicesEventId == banEvent)
        setDevices(*reloaded);
    // The reloaded list has the guest's open requests at the ban's event as
    // they are now; they replace the offer only while it is still this ban's.
    if (!m_declineOffers.isCurrent(offer))
        co_return;
    for (const GuestDevice &now : *reloaded) {
        // If the offer held requests 7 and 9 and the reloaded device has only 9, the offer becomes
        // 9. An equal list emits nothing, and a device missing from the reloaded list leaves the
        // offer as it is.
        if (now.deviceId == device.deviceId && now.openRequestIds != m_bannedOpenRequests) {
            m_bannedOpenRequests = now.openRequestIds;
            Q_EMIT banFlowChanged();
        }
    }
}

QString ModerationView::messagesLabel() const
{
    return screenText(QStringLiteral("Max. Nachrichten: %lld")).replace(QLatin1String("%lld"), QString::number(m_settings.messagesPerWindow));
}

QString ModerationView::windowLabel() const
{
    return localizedCount(QStringLiteral("Zeitfenster: %lld Minuten"), m_settings.windowMinutes);
}

QString ModerationView::durationLabel() const
{
    return localizedCount(QStringLiteral("Temp. Ban-Dauer: %lld Minuten"), m_settings.banDurationMinutes);
}

void ModerationView::setAutoBanEnabled(bool on)
{
    if (m_settings.autoBanEnabled == on)
        return;
    m_settings.autoBanEnabled = on;
    Q_EMIT settingsChanged();
}

namespace {

// A stepper's move: by the step, kept within its range; a loaded value
// outside the range comes back into it with the first step.
qint64 steppedWithin(qint64 value, int delta, int low, int high)
{
    // The sum is formed in 64 bits and then clamped. In a range of 5 to 60, a step of 5 takes 58
    // to 60, and a step of -5 takes a loaded 100 to 60 as well.
    return std::clamp<qint64>(value + delta, low, high);
}

} // namespace

void ModerationView::setMessagesPerWindow(int value)
{
    // Compared before clamping, so writing back a loaded value outside the range leaves it
    // untouched, while any other value is brought into the range. The two setters below work the
    // same way.
    if (m_settings.messagesPerWindow == value)
        return;
    m_settings.messagesPerWindow = std::clamp(value, kMessagesMin, kMessagesMax);
    Q_EMIT settingsChanged();
}

void ModerationView::setWindowMinutes(int value)
{
    if (m_settings.windowMinutes == value)
        return;
    m_settings.windowMinutes = std::clamp(value, kWindowMin, kWindowMax);
    Q_EMIT settingsChanged();
}

void ModerationView::setBanDurationMinutes(int value)
{
    if (m_settings.banDurationMinutes == value)
        return;
    m_settings.banDurationMinutes = std::clamp(value, kDurationMin, kDurationMax);
    Q_EMIT settingsChanged();
}

// Stepper 0 moves the message limit, 1 the time window and 2 the ban duration; another number
// changes nothing and emits nothing.
void ModerationView::step(int stepper, int delta)
{
    switch (stepper) {
    case 0:
        m_settings.messagesPerWindow = steppedWithin(m_settings.messagesPerWindow, delta, kMessagesMin, kMessagesMax);
        break;
    case 1:
        m_settings.windowMinutes = steppedWithin(m_settings.windowMinutes, delta, kWindowMin, kWindowMax);
        break;
    case 2:
        m_settings.banDurationMinutes = steppedWithin(m_settings.banDurationMinutes, delta, kDurationMin, kDurationMax);
        break;
    default:
        return;
    }
    Q_EMIT settingsChanged();
}

void ModerationView::setNewBlockword(const QString &text)
{
    if (m_newBlockword == text)
        return;
    m_newBlockword = text;
    Q_EMIT newBlockwordChanged();
}

bool ModerationView::canAddBlockword() const
{
    return !messages::trimmedOfSpacesAndTabs(m_newBlockword).isEmpty();
}

// Changes only m_settings, like the setters and steppers above; the service learns of it through
// saveModerationSettings().
void ModerationView::addBlockword()
{
    const QString word = messages::trimmedOfSpacesAndTabs(m_newBlockword);
    if (word.isEmpty())
        return;
    for (const QString &existing : std::as_const(m_settings.nameBlocklist)) {
        // Leaves the typed text in the field; only a word that was added clears it.
        if (messages::canonicallyEqual(existing, word))
            return;
    }
    m_settings.nameBlocklist.append(word);
    Q_EMIT settingsChanged();
    setNewBlockword(QString());
}

void ModerationView::removeBlockword(const QString &word)
{
    // Drops each entry that compares equal, not just the first, by the same comparison
    // addBlockword() uses to find duplicates.
    const qsizetype removed = m_settings.nameBlocklist.removeIf(
            [&word](const QString &entry) { return messages::canonicallyEqual(entry, word); });
    if (removed > 0)
        Q_EMIT settingsChanged();
}

QCoro::Task<> ModerationView::saveModerationSettings()
{
    if (!canSaveSettings())
        co_return;
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    // Raised only once there is a client, so the early returns above cannot leave it set.
    m_isSavingSettings = true;
    Q_EMIT savingChanged();
    setErrorMessage(QString());
    // A copy is sent, and m_settings is not written after the wait, so edits made while the
    // request runs are kept but are not part of this save.
    const ModerationSettings sent = m_settings;
    const webservice::ApiStatus result = co_await api->updateModerationSettings(sent);
    if (!self)
        co_return;
    if (!result)
        setErrorMessage(result.failure().localizedDescription());
    m_isSavingSettings = false;
    Q_EMIT savingChanged();
}

// The sheet and the view can disappear independently during the wait, so each has its own QPointer
// and its own check. A failed request is reported on the sheet and not in the screen's error line.
QCoro::Task<> ModerationView::createBanFromSheet(QPointer<AddBanSheet> sheet, QString deviceId,
                                                 std::optional<QString> eventId, QString reason, QString banType,
                                                 std::optional<qint64> durationMinutes)
{
    QPointer<ModerationView> self(this);
    webservice::APIClient *api = client();
    if (!api)
        co_return;
    // Taken before the wait; closing the sheet or opening it again in the meantime makes this
    // value outdated.
    const live::ReplyGeneration::Value shown = m_addBanSheet.current();
    if (sheet) {
        sheet->setCreating(true);
        sheet->setError(QString());
    }
    const webservice::ApiResult<qint64> result = co_await api->createBan(deviceId, eventId, reason, banType, durationMinutes);
    if (!result) {
        if (sheet) {
            sheet->setError(result.failure().localizedDescription());
            sheet->setCreating(false);
        }
        co_return;
    }
    if (sheet) {
        sheet->finished();
        // Checked again because a handler of closeRequested may have destroyed the sheet.
        if (sheet)
            sheet->setCreating(false);
    }
    if (self) {
        // A sheet the DJ opened again meanwhile keeps what is typed there.
        if (self->m_addBanSheet.isCurrent(shown))
            self->setShowAddBanSheet(false);
        // The new ban has to appear in the list whether or not the sheet was still the same one.
        co_await self->loadBans();
    }
}

} // namespace jukora::moderation

#include "moc_ModerationView.cpp"
