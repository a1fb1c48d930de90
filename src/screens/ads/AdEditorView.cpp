/*
 * Keeps the DJ's edits to one ad in fields beside the stored ad m_ad and joins the two only when a
 * result is needed: for the preview, Save, activation or a broadcast. Design edits pass through
 * changeDesign, which drops edits without effect, signals the others and restarts the preview
 * timer. Schedule and overlay edits only signal, since their working values never reach the
 * preview. No edit rebuilds the page until appeared has run once. The calls to the service and the
 * API are coroutines that may outlive the editor, so they check a QPointer to it before touching
 * its members again.
 */
#include "AdEditorView.h"

#include "promotions/AdService.h"

#include "model/AdHtml.h"
#include "model/AdStyle.h"
#include "model/LocalizedString.h"

#include <algorithm>

namespace jukora::ads {

// Members are initialised in the order the header declares them, not in the order written here.
// The design, display mode, schedule and overlay switch read m_ad, so m_ad must stay declared
// before them.
AdEditorView::AdEditorView(EventAd ad, QString eventId, std::function<void(EventAd)> onSave, AdService &service,
                           AdsApi &api, QObject *parent)
    : QObject(parent)
    , m_ad(std::move(ad))
    , m_eventId(std::move(eventId))
    , m_onSave(std::move(onSave))
    , m_service(&service)
    , m_api(api)
    , m_design(m_ad.design.value_or(defaultDesign()))
    , m_displayMode(m_ad.displayMode)
    , m_schedule(m_ad.schedule)
    , m_showInOverlay(m_ad.showInOverlay)
{
    // Each edit restarts the wait, so a run of edits rebuilds the page once.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(kPreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &AdEditorView::updatePreview);
    // Signal to signal: isShown is computed from the service's active id and has no stored value
    // here that could go stale.
    connect(&service, &AdService::activeAdIdChanged, this, &AdEditorView::isShownChanged);
}

bool AdEditorView::isShown() const
{
    // m_service is a QPointer and turns null when the service is destroyed; the ad then counts as
    // not shown.
    return m_service && m_service->activeAdId() == m_ad.id;
}

AdDesign AdEditorView::defaultDesign()
{
    // The values are positional and several neighbours are strings, so two swapped lines would
    // still compile and only show up as wrong text or colours.
    return {localizedString(QStringLiteral("ad_default_headline")),
            localizedString(QStringLiteral("ad_default_subtext")),
            QString::fromUtf8("\xF0\x9F\x8D\xB9"), // U+1F379
            AdFontPreset::modern,
            AdBackground::gradient(AdGradientPreset::purple),
            QStringLiteral("#FFFFFF"),
            QStringLiteral("#F59E0B"),
            false};
}

QString AdEditorView::gradientPreset() const
{
    return m_design.backgroundStyle.kind() == AdBackground::Kind::gradient
        ? toWire(m_design.backgroundStyle.gradientPreset())
        : QString();
}

QString AdEditorView::solidColor() const
{
    return m_design.backgroundStyle.kind() == AdBackground::Kind::solidColor ? m_design.backgroundStyle.color()
                                                                             : QString::fromLatin1(kDefaultSolidColor);
}

QStringList AdEditorView::displayModeLabels() const
{
    // The position in this list is the number setDisplayMode takes, so both must go through the
    // same table in the same order.
    QStringList out;
    for (AdDisplayMode mode : kAllAdDisplayModes)
        out << label(mode);
    return out;
}

QStringList AdEditorView::scheduleModeLabels() const
{
    QStringList out;
    for (AdScheduleMode mode : kAllAdScheduleModes)
        out << label(mode);
    return out;
}

// Runs the edit on a copy and compares the result with the current design. Setting the headline to
// the text it already has thus emits nothing and leaves the preview timer alone, which also ends
// the echo when a bound field writes back the value it just received.
void AdEditorView::changeDesign(const std::function<void(AdDesign &)> &edit)
{
    AdDesign design = m_design;
    edit(design);
    if (design == m_design)
        return;
    m_design = std::move(design);
    Q_EMIT designChanged();
    schedulePreviewUpdate();
}

void AdEditorView::setHeadline(const QString &value)
{
    changeDesign([&](AdDesign &d) { d.headline = value; });
}

void AdEditorView::setSubtext(const QString &value)
{
    changeDesign([&](AdDesign &d) { d.subtext = value; });
}

void AdEditorView::setEmoji(const QString &value)
{
    changeDesign([&](AdDesign &d) { d.emoji = value; });
}

void AdEditorView::setFontPreset(const QString &raw)
{
    // An unknown text leaves the design as it is; preset is read only after fromWire has filled
    // it.
    AdFontPreset preset;
    if (fromWire(raw, preset))
        changeDesign([&](AdDesign &d) { d.fontPreset = preset; });
}

void AdEditorView::setTextColor(const QString &value)
{
    changeDesign([&](AdDesign &d) { d.textColor = value; });
}

void AdEditorView::setAccentColor(const QString &value)
{
    changeDesign([&](AdDesign &d) { d.accentColor = value; });
}

void AdEditorView::setShowLogo(bool value)
{
    changeDesign([&](AdDesign &d) { d.showLogo = value; });
}

void AdEditorView::pickBgMode(int mode)
{
    if (mode < 0 || mode >= int(kAllBgModes.size()))
        return;
    if (m_bgMode != mode) {
        m_bgMode = mode;
        Q_EMIT bgModeChanged();
    }
    // Runs even when the mode index did not change: picking the current mode again puts its
    // starting background back in place of a colour or gradient chosen since. If that background
    // is already set, changeDesign stops there.
    changeDesign([&](AdDesign &d) { d.backgroundStyle = startingBackground(kAllBgModes[mode]); });
}

void AdEditorView::pickGradient(const QString &raw)
{
    AdGradientPreset preset;
    if (fromWire(raw, preset))
        changeDesign([&](AdDesign &d) { d.backgroundStyle = AdBackground::gradient(preset); });
}

void AdEditorView::pickSolidColor(const QString &hex)
{
    changeDesign([&](AdDesign &d) { d.backgroundStyle = AdBackground::solidColor(hex); });
}

void AdEditorView::setDisplayMode(int value)
{
    // The same number serves as table index and as enum value, so the table has to list the modes
    // in the order of their values. The range check comes before the lookup, as value comes from
    // QML unchecked.
    if (value < 0 || value >= int(kAllAdDisplayModes.size()) || int(m_displayMode) == value)
        return;
    m_displayMode = kAllAdDisplayModes[value];
    Q_EMIT displayModeChanged();
    schedulePreviewUpdate();
}

void AdEditorView::setScheduleMode(int value)
{
    if (value < 0 || value >= int(kAllAdScheduleModes.size()) || int(m_schedule.mode) == value)
        return;
    m_schedule.mode = kAllAdScheduleModes[value];
    Q_EMIT scheduleChanged();
}

void AdEditorView::setIntervalMinutes(int value)
{
    // Clamped before the comparison: with 120 stored, an input of 500 becomes 120 and emits
    // nothing, while 0 becomes 1.
    value = std::clamp(value, 1, 120);
    if (m_schedule.intervalMinutes == value)
        return;
    m_schedule.intervalMinutes = value;
    Q_EMIT scheduleChanged();
}

void AdEditorView::setDurationSeconds(int value)
{
    // The same order as for the interval: 2 becomes 3 and 45 becomes 30 before the comparison with
    // the stored value.
    value = std::clamp(value, 3, 30);
    if (m_schedule.durationSeconds == value)
        return;
    m_schedule.durationSeconds = value;
    Q_EMIT scheduleChanged();
}

void AdEditorView::setShowInOverlay(bool value)
{
    if (m_showInOverlay == value)
        return;
    m_showInOverlay = value;
    Q_EMIT showInOverlayChanged();
}

void AdEditorView::appeared()
{
    // Until here m_bgMode is 0 whatever the design holds, so it is matched to the background
    // before the screen relies on it.
    const int mode = int(bgModeOf(m_design.backgroundStyle));
    if (m_bgMode != mode) {
        m_bgMode = mode;
        Q_EMIT bgModeChanged();
    }
    m_onScreen = true;
    // The page is built right below, so a wait still running from an earlier edit would only build
    // it again.
    m_previewTimer.stop();
    updatePreview();
}

void AdEditorView::schedulePreviewUpdate()
{
    // start() on a running timer begins the wait anew. Before the first appeared no timer runs;
    // appeared then builds the page from all edits made so far.
    if (m_onScreen)
        m_previewTimer.start();
}

void AdEditorView::updatePreview()
{
    EventAd copy = m_ad;
    copy.design = m_design;
    copy.displayMode = m_displayMode;
    // An unchanged page emits nothing, so whatever shows the preview has no cause to reload, for
    // example after an edit that was undone within the wait.
    const QString html = adPhonePreviewHTML(copy, m_design, localizedString(QStringLiteral("ad_phone_requests")));
    if (html == m_previewHTML)
        return;
    m_previewHTML = html;
    Q_EMIT previewHTMLChanged();
}

// Starts from m_ad, so fields the editor does not edit, such as the id and the name, come from the
// latest stored ad. The design is filled in even if the stored ad has none, so saving such an ad
// stores the default design.
EventAd AdEditorView::editedAd() const
{
    EventAd copy = m_ad;
    copy.design = m_design;
    copy.displayMode = m_displayMode;
    copy.schedule = m_schedule;
    copy.showInOverlay = m_showInOverlay;
    return copy;
}

void AdEditorView::saveAd()
{
    const EventAd edited = editedAd();
    // Read before the handler runs: the stored list changes under it.
    const bool shown = isShown();
    if (m_onSave)
        m_onSave(edited);
    // Not awaited: the coroutine takes the ad by value and keeps its own copy after this function
    // has returned.
    if (shown)
        publishSaved(edited);
}

QCoro::Task<> AdEditorView::publishSaved(EventAd ad)
{
    if (!m_service)
        co_return;
    QPointer<AdEditorView> self(this);
    QPointer<AdService> service = m_service;
    const QString eventId = m_eventId;
    setErrorMessage(QString());
    const AdsFailure failure = co_await service->updateShownAd(ad, eventId);
    // self is tested first because the editor may have been replaced during the wait. Success
    // needs no message; the old one was cleared before the call.
    if (self && failure)
        setErrorMessage(localizedString(QStringLiteral("ad_update_failed")).arg(*failure));
}

void AdEditorView::setActivating(bool value)
{
    if (m_isActivating == value)
        return;
    m_isActivating = value;
    Q_EMIT isActivatingChanged();
}

void AdEditorView::setErrorMessage(const QString &value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
}

// Lets QML start the coroutine without handling its task. A QCoro task runs at once up to its
// first wait and goes on after the returned object is dropped.
void AdEditorView::activateNow()
{
    activate();
}

QCoro::Task<> AdEditorView::activate()
{
    if (m_isActivating || !m_service)
        co_return;
    QPointer<AdEditorView> self(this);
    const EventAd copy = editedAd();
    // A new attempt starts without the last one's error.
    setErrorMessage(QString());
    // Set before the first wait, so a second click finds the flag and returns at the top of this
    // method.
    setActivating(true);
    QPointer<AdService> service = m_service;
    const QString eventId = m_eventId;
    const AdsFailure failure = co_await service->activateAd(copy, eventId);
    // After the wait the editor may be gone, and even resetting the flag would then write to freed
    // memory.
    if (!self)
        co_return;
    if (failure)
        setErrorMessage(*failure);
    setActivating(false);
}

void AdEditorView::sendAsBroadcast()
{
    broadcast();
}

// Both properties share one signal, so they are stored together before it is emitted and a reader
// never sees the new flag with the old notice.
void AdEditorView::setBroadcastState(bool broadcasting, const QString &notice)
{
    if (m_isBroadcasting == broadcasting && m_notice == notice)
        return;
    m_isBroadcasting = broadcasting;
    m_notice = notice;
    Q_EMIT broadcastStateChanged();
}

QCoro::Task<> AdEditorView::broadcast()
{
    // One at a time: a second click while it is on its way would send twice.
    if (m_isBroadcasting)
        co_return;
    QPointer<AdEditorView> self(this);
    setErrorMessage(QString());
    // Clearing the notice here makes a second successful broadcast show its confirmation as a
    // change again.
    setBroadcastState(true, QString());
    // The stored display mode: the snippet is the one guests would see now.
    EventAd copy = m_ad;
    copy.design = m_design;
    // The plain text beside the HTML: emoji, headline and subtext give "🍹 Headline – Subtext".
    // Both come from the working design, so edits not saved yet are sent too.
    const QString content = m_design.emoji + QStringLiteral(" ") + m_design.headline + QStringLiteral(" \u2013 ")
        + m_design.subtext;
    const QString html = adSnippetHTML(copy, m_design);
    const QString eventId = m_eventId;
    const AdsFailure failure = co_await m_api.broadcastAd(eventId, content, html);
    if (!self)
        co_return;
    if (failure) {
        setErrorMessage(localizedString(QStringLiteral("ad_broadcast_failed")).arg(*failure));
        setBroadcastState(false, QString());
    } else {
        setBroadcastState(false, localizedString(QStringLiteral("ad_broadcast_sent")));
    }
}

} // namespace jukora::ads

#include "moc_AdEditorView.cpp"
