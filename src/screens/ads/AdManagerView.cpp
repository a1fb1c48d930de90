/*
 * Turns the ad service's list into rows for QML and keeps one editor for the selected ad. The
 * screen needs a service and a source for the active event's id; attach joins them, subscribes to
 * the service and asks it which ad is shown. Changes made here go to the service, and its signals
 * bring the result back as rowsChanged and through rebuildEditor. That method alone creates and
 * replaces the editor, and it emits selectionChanged when it does. Deleting and stopping are
 * coroutines that check whether the screen still exists after their wait.
 */
#include "AdManagerView.h"

#include "promotions/AdService.h"

#include "model/AdStyle.h"
#include "model/LocalizedString.h"

#include <QColor>

namespace jukora::ads {

namespace {
// One flag for the whole process. The QML property is declared CONSTANT, so bindings do not follow
// a later change: set it before the screen is loaded.
bool g_adWebViewAvailable = false;
} // namespace

bool AdManagerView::webViewAvailable()
{
    return g_adWebViewAvailable;
}

void AdManagerView::setWebViewAvailable(bool available)
{
    g_adWebViewAvailable = available;
}

AdManagerView::AdManagerView(QObject *parent)
    : QObject(parent)
{
}

AdManagerView::AdManagerView(AdService &service, std::function<QString()> activeEventId, QObject *parent)
    : QObject(parent)
    , m_givenService(&service)
    , m_activeEventId(std::move(activeEventId))
{
    attach(&service);
}

AdManagerView::~AdManagerView() = default;

void AdManagerView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    // Reads the settings at each call instead of copying the id, so a change of the active event
    // is picked up by the next request.
    m_activeEventId = [this] { return m_settings ? m_settings->current().activeEventId : QString(); };
    // Without settings there is no event, so the service is detached and the list empties, while
    // m_givenService keeps it for the next settings.
    attach(settings ? m_givenService.data() : nullptr);
    Q_EMIT settingsChanged();
}

void AdManagerView::setService(AdService *service)
{
    if (service == m_givenService)
        return;
    m_givenService = service;
    // The screen works with it once it knows its event.
    if (m_activeEventId)
        attach(service);
    Q_EMIT serviceChanged();
}

void AdManagerView::attach(AdService *service)
{
    m_service.reset(service);
    if (service) {
        m_service.connect(&AdService::adsChanged, [this] {
            Q_EMIT rowsChanged();
            // The selected ad may be gone (the pane then shows its
            // placeholder) or changed (its editor keeps the DJ's edits).
            if (m_editor)
                rebuildEditor();
        });
        // rowsChanged also notifies the active bar and its text, so signals that alter only the
        // bar are forwarded to it as well.
        m_service.connect(&AdService::activeAdIdChanged, &AdManagerView::rowsChanged);
        m_service.connect(&AdService::showsUnlistedAdChanged, &AdManagerView::rowsChanged);
        m_service.connect(&AdService::deletingChanged, &AdManagerView::rowsChanged);
        m_service.connect(&AdService::scheduledAdChanged, &AdManagerView::rowsChanged);
        m_service.connect(&AdService::adCreateFailed, [this](QString name, QString message) {
            setErrorLine(localizedString(QStringLiteral("ad_create_failed")).arg(name, message));
        });
    }
    // Needed for a null service too: the rows are then empty and rebuildEditor drops the editor.
    Q_EMIT rowsChanged();
    rebuildEditor();
    // After a restart only the web service knows which ad the guests see.
    if (service)
        service->refreshShownAd(activeEventId());
}

QString AdManagerView::activeEventId() const
{
    return m_activeEventId ? m_activeEventId() : QString();
}

// Returns a copy, so callers can keep or edit it while the service changes its list. The result is
// empty without an id, without a service or when the list no longer has the ad.
std::optional<EventAd> AdManagerView::adWithId(const std::optional<QUuid> &id) const
{
    if (!id || !m_service)
        return std::nullopt;
    for (const EventAd &ad : m_service->ads()) {
        if (ad.id == *id)
            return ad;
    }
    return std::nullopt;
}

QVariantList AdManagerView::rows() const
{
    QVariantList out;
    if (!m_service)
        return out;
    const std::optional<QUuid> active = m_service->activeAdId();
    for (const EventAd &ad : m_service->ads()) {
        // These two colours stay for an ad without a design and for one whose background is not a
        // gradient.
        QColor first = QColor::fromRgba(adswatch::purple);
        QColor second = QColor::fromRgba(adswatch::indigo);
        if (ad.design && ad.design->backgroundStyle.kind() == AdBackground::Kind::gradient)
            std::tie(first, second) = colors(ad.design->backgroundStyle.gradientPreset());
        // active is an optional: when no ad is shown it equals no id, and isActive is false in all
        // rows.
        out.append(QVariantMap {
            {QStringLiteral("id"), adIdText(ad.id)},
            {QStringLiteral("name"), ad.name},
            {QStringLiteral("hasDesign"), ad.design.has_value()},
            {QStringLiteral("emoji"), ad.design ? ad.design->emoji : QString()},
            {QStringLiteral("first"), first},
            {QStringLiteral("second"), second},
            {QStringLiteral("info"), label(ad.displayMode) + QStringLiteral(" · ") + label(ad.schedule.mode)},
            {QStringLiteral("isActive"), active == ad.id},
            {QStringLiteral("isDeleting"), m_service->isDeleting(ad.id)},
        });
    }
    return out;
}

QString AdManagerView::selectedAdId() const
{
    return m_selectedAdId ? adIdText(*m_selectedAdId) : QString();
}

void AdManagerView::setSelectedAdId(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    // Empty or unreadable text parses to a null id, which clears the selection; removeAd uses this
    // by passing an empty string.
    const std::optional<QUuid> wanted = uuid.isNull() ? std::nullopt : std::optional(uuid);
    if (wanted == m_selectedAdId)
        return;
    m_selectedAdId = wanted;
    // Emits selectionChanged for the new id as well: the current editor, if there is one, belongs
    // to the previous id, so the early return there is not taken.
    rebuildEditor();
}

void AdManagerView::rebuildEditor()
{
    const std::optional<EventAd> ad = adWithId(m_selectedAdId);
    // The same ad is still selected: only the stored ad below the edits is renewed, so a rename
    // from the list does not cost the DJ unsaved work. No signal is needed, as the editor object
    // stays the same.
    if (ad && m_editor && m_editor->editedAd().id == ad->id) {
        m_editor->setStoredAd(*ad);
        return;
    }
    // The old editor is held until the signal below has gone out, so m_editor already has the new
    // one, or null, when QML reads it.
    std::unique_ptr<AdEditorView> old = std::move(m_editor);
    if (ad && m_service) {
        // The save handler holds a QPointer to the service and not this view, so it does nothing
        // once the service is gone.
        QPointer<AdService> service = m_service.get();
        m_editor = std::make_unique<AdEditorView>(
            *ad, activeEventId(),
            [service](EventAd edited) {
                if (service)
                    service->updateAd(std::move(edited));
            },
            *m_service.get(), m_service->api());
    }
    Q_EMIT selectionChanged();
    // QML may still hold the old editor until it has read the new one.
    if (old)
        old.release()->deleteLater();
}

void AdManagerView::setShowCreate(bool value)
{
    if (m_showCreate == value)
        return;
    m_showCreate = value;
    Q_EMIT showCreateChanged();
}

void AdManagerView::setNewAdName(const QString &value)
{
    if (m_newAdName == value)
        return;
    m_newAdName = value;
    Q_EMIT newAdNameChanged();
}

void AdManagerView::setRenameText(const QString &value)
{
    if (m_renameText == value)
        return;
    m_renameText = value;
    Q_EMIT renamingChanged();
}

bool AdManagerView::showActiveBar() const
{
    // Derived from the text, so bar and text cannot disagree: an empty text is what hides the bar.
    return !activeBarText().isEmpty();
}

QString AdManagerView::activeBarText() const
{
    if (!m_service)
        return QString();
    // The first match wins: a listed active ad, then the scheduled ad, then an active ad missing
    // from the list. With an unlisted ad shown while a scheduled one is set, the bar names the
    // scheduled ad.
    if (const std::optional<EventAd> active = adWithId(m_service->activeAdId()))
        return localizedString(QStringLiteral("ad_active_prefix")).arg(active->name);
    // The interval task goes on after the guest page hid its ad: stop stays in reach.
    if (const std::optional<EventAd> &scheduled = m_service->scheduledAd())
        return localizedString(QStringLiteral("ad_scheduled_prefix")).arg(scheduled->name);
    if (m_service->showsUnlistedAd())
        return localizedString(QStringLiteral("ad_active_unlisted"));
    return QString();
}

void AdManagerView::setErrorLine(const QString &value)
{
    if (m_errorLine == value)
        return;
    m_errorLine = value;
    Q_EMIT errorLineChanged();
}

EventAd AdManagerView::newAd(const QString &typedName)
{
    EventAd ad;
    // The id is made here and not by the service, so create can select the ad by it right after
    // adding it.
    ad.id = QUuid::createUuid();
    ad.name = typedName.isEmpty() ? localizedString(QStringLiteral("ad_default_name")) : typedName;
    ad.type = AdContentType::designed;
    ad.design = AdEditorView::defaultDesign();
    ad.displayMode = AdDisplayMode::banner;
    ad.schedule = {AdScheduleMode::manual, 15, 8, 0};
    ad.isEnabled = false;
    ad.showCount = 0;
    ad.createdAt = QDateTime::currentDateTimeUtc();
    ad.showInOverlay = false;
    return ad;
}

void AdManagerView::create()
{
    if (!m_service)
        return;
    const EventAd ad = newAd(m_newAdName);
    // Cleared before the ad is added, so a failure the service reports for this ad is not wiped
    // again.
    setErrorLine(QString());
    m_service->addAd(ad);
    // Must follow addAd: the editor is built from the ad found in the service's list, and an id
    // not in it yet would leave the pane empty.
    setSelectedAdId(adIdText(ad.id));
    setNewAdName(QString());
    setShowCreate(false);
}

void AdManagerView::beginRename(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    const std::optional<EventAd> ad = adWithId(uuid);
    if (!ad)
        return;
    // Set directly and not through setRenameText, so one signal announces the text and the open
    // dialog together.
    m_renameText = ad->name;
    m_renamingAdId = uuid;
    Q_EMIT renamingChanged();
}

void AdManagerView::rename()
{
    // Takes the ad from the list again, so other fields changed while the dialog was open are kept
    // and only the name is replaced. If the ad is gone by now, the dialog just closes.
    if (std::optional<EventAd> ad = adWithId(m_renamingAdId); ad && m_service) {
        ad->name = trimmedOfSpacesAndTabs(m_renameText);
        m_service->updateAd(*ad);
    }
    cancelRename();
}

void AdManagerView::cancelRename()
{
    // Also closes the dialog after a rename. The text stays as it is; beginRename overwrites it
    // the next time.
    if (!m_renamingAdId)
        return;
    m_renamingAdId.reset();
    Q_EMIT renamingChanged();
}

void AdManagerView::duplicate(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    if (m_service && !uuid.isNull())
        m_service->duplicateAd(uuid);
}

void AdManagerView::remove(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    if (!m_service || uuid.isNull())
        return;
    removeAd(uuid);
}

// Expects an attached service, which remove has checked. The id is taken by value because the
// coroutine still needs it after the wait.
QCoro::Task<> AdManagerView::removeAd(QUuid id)
{
    QPointer<AdManagerView> self(this);
    QPointer<AdService> service = m_service.get();
    setErrorLine(QString());
    const AdsFailure failure = co_await service->deleteAd(id, activeEventId());
    if (!self)
        co_return;
    // The selection stays on failure, so the editor of an ad that could not be deleted remains
    // open.
    if (failure) {
        setErrorLine(*failure);
        co_return;
    }
    // Compared only now, because the DJ may have selected another ad during the wait, and that
    // selection must stay.
    if (m_selectedAdId == id)
        setSelectedAdId(QString());
}

void AdManagerView::stop()
{
    stopShowing();
}

QCoro::Task<> AdManagerView::stopShowing()
{
    if (!m_service || m_isDeactivating)
        co_return;
    QPointer<AdManagerView> self(this);
    // Set before the wait, so a second click on stop returns above instead of sending another
    // request.
    m_isDeactivating = true;
    Q_EMIT isDeactivatingChanged();
    QPointer<AdService> service = m_service.get();
    // Read before the wait, so the request names the event that was active when stop was clicked.
    const QString eventId = activeEventId();
    co_await service->deactivateAd(eventId);
    if (!self)
        co_return;
    m_isDeactivating = false;
    Q_EMIT isDeactivatingChanged();
}

} // namespace jukora::ads

#include "moc_AdManagerView.cpp"

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_AdServiceType.cpp"
