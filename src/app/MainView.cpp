/*
 * Holds what the main window shows around its current screen: title, tip, update banner, guide
 * panel, welcome sheet and demo cleanup alert. The navigation, session and settings feed one
 * cached snapshot, which refresh() rebuilds and compares with the last one to decide which signals
 * to emit; the getters read that snapshot. The guide and demo objects stay outside it and act
 * through their own connections and the welcome and cleanup calls. Control also runs back into the
 * navigation: an event going offline or a new guide step can change the selected screen. Each
 * collaborator may be absent, so its use is guarded by a null check.
 */
#include "MainView.h"

#include "live/EventSession.h"
#include "live/NavigationState.h"
#include "model/SettingsStore.h"

#include <QMetaEnum>

#include <algorithm>
#include <utility>

namespace jukora::app {

live::NavigationState *MainView::navigation() const
{
    return m_navigation.get();
}

live::EventSession *MainView::session() const
{
    return m_session.get();
}

SettingsStore *MainView::settings() const
{
    return m_settings.get();
}

using Destination = MainView::Destination;

// Maps a destination to its screen, title key and tip texts. The strings are spelled out per case
// because they can't be derived from the enumerator: media, for instance, uses "tip_marketing" and
// the anchor "socialcreator".
MainView::Route MainView::route(Destination destination)
{
    // The details key comes from the tip key, so "tip_requests" also needs a text under
    // "tip_requests_details". Fields are filled by position and all are strings, so a swapped pair
    // would still compile.
    const auto tipped = [](const char *screen, const char *title, const char *tip, const char *anchor) {
        const QString key = QString::fromLatin1(tip);
        return Route {QString::fromLatin1(screen), QString::fromLatin1(title), QString(), key,
                      key + QStringLiteral("_details"), QString::fromLatin1(anchor)};
    };
    // A route without a tip: the empty tip text keeps showsTip false for that screen even when
    // quick tips are enabled.
    const auto plain = [](const char *screen, const char *title) {
        return Route {QString::fromLatin1(screen), QString::fromLatin1(title), QString(), QString(), QString(), QString()};
    };
    switch (destination) {
    case Destination::dashboard: {
        Route r = tipped("DashboardView", "nav_dashboard", "tip_dashboard", "dashboard");
        r.extra = QStringLiteral("NotificationStore");
        return r;
    }
    case Destination::requests:
        return tipped("RequestsView", "nav_requests", "tip_requests", "requests");
    case Destination::messages:
        return tipped("MessagesView", "nav_messages", "tip_messages", "messages");
    case Destination::library:
        return plain("LibraryView", "nav_library");
    case Destination::playlists:
        return tipped("PlaylistsView", "nav_playlists", "tip_playlists", "playlists");
    case Destination::musikImport:
        return tipped("MusikImportView", "nav_import", "tip_import", "import");
    case Destination::profiles:
        return plain("ProfilesView", "nav_profiles");
    case Destination::events:
        return plain("EventManagementView", "nav_events");
    case Destination::qrCode:
        return plain("QRView", "nav_qr_code");
    case Destination::statistics:
        return tipped("StatsView", "nav_statistics", "tip_statistics", "stats");
    case Destination::settings: {
        Route r = plain("SettingsView", "nav_settings");
        r.extra = QStringLiteral("AuthStore");
        return r;
    }
    case Destination::webConsole:
        return plain("WebConsoleView", "nav_web_console");
    case Destination::overlay:
        return tipped("OverlayView", "nav_overlay", "tip_overlay", "overlay");
    case Destination::contests: {
        Route r = tipped("ContestView", "nav_contests", "tip_contests", "contests");
        r.extra = QStringLiteral("ContestService");
        return r;
    }
    case Destination::adManager:
        return tipped("AdManagerView", "nav_ad_manager", "tip_admanager", "ads");
    case Destination::media:
        return tipped("MediaView", "nav_media", "tip_marketing", "socialcreator");
    case Destination::moderation:
        return tipped("ModerationView", "nav_moderation", "tip_moderation", "moderation");
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a new enumerator has no case.
    return plain("", "");
}

// Gives the enumerator's own spelling, so Destination::qrCode becomes "qrCode". onStepChanged()
// does the reverse lookup on guide steps, so renaming an enumerator changes both this result and
// the names steps must use.
QString MainView::destinationName(Destination destination)
{
    return QString::fromLatin1(QMetaEnum::fromType<Destination>().valueToKey(int(destination)));
}

// A missing preference counts as "not shown yet", so a first run leads to the welcome sheet.
MainView::MainView(platform::PreferencesStore &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_welcomeShown(preferences.boolean(QString::fromLatin1(kWelcomeShownKey)).value_or(false))
{
}

// A false from reset() ends the setter before any wiring or signal. Otherwise refresh() runs at
// the end, because the new object may already have another screen selected.
void MainView::setNavigation(live::NavigationState *navigation)
{
    if (!m_navigation.reset(navigation))
        return;
    m_navigation.connect(&live::NavigationState::selectedNavigationChanged, &MainView::refresh);
    Q_EMIT navigationChanged();
    refresh();
}

void MainView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    // Taken before connecting, so the new session's present state is the baseline. Swapping
    // sessions therefore doesn't count as an event going offline and moves nobody to the
    // dashboard.
    m_lastEventActive = eventActive();
    m_session.connect(&live::EventSession::eventChanged, &MainView::onEventChanged);
    m_session.connect(&live::EventSession::availableUpdateChanged, &MainView::refresh);
    Q_EMIT sessionChanged();
    refresh();
}

void MainView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &MainView::refresh);
    Q_EMIT settingsChanged();
    refresh();
}

void MainView::setGuide(OnboardingGuideManager *guide)
{
    if (m_guide == guide)
        return;
    m_guide = guide;
    // Only the connections need renewing here; the snapshot holds nothing from the guide, so no
    // refresh() is needed.
    rewireGuide();
    Q_EMIT guideChanged();
    Q_EMIT showsGuidePanelChanged();
}

void MainView::setDemo(DemoDataManager *demo)
{
    if (m_demo == demo)
        return;
    m_demo = demo;
    Q_EMIT demoChanged();
}

// Builds the snapshot afresh from whatever is connected. Without a navigation the route stays
// empty, and without a session the update part keeps its defaults.
MainView::Shown MainView::computeShown() const
{
    Shown shown;
    if (m_navigation) {
        const Destination selected = m_navigation->selectedNavigation();
        shown.route = route(selected);
        shown.destination = destinationName(selected);
    }
    if (m_settings) {
        shown.showsTip = m_settings->current().quickTipsEnabled && !shown.route.tipText.isEmpty();
        shown.language = m_settings->current().language;
    }
    if (!m_session)
        return shown;
    // The banner needs both the update flag and a version. The download address is optional:
    // without an acceptable one the banner still shows, with an empty URL.
    if (const auto &update = m_session->availableUpdate(); update && update->hasUpdate && update->version) {
        shown.showsUpdate = true;
        shown.updateVersion = *update->version;
        if (update->downloadUrl) {
            // Only a web address is offered as a link to open.
            const QUrl url(*update->downloadUrl, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            if (url.isValid() && !url.host().isEmpty()
                && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
                shown.updateUrl = url;
        }
    }
    return shown;
}

void MainView::refresh()
{
    const Shown now = computeShown();
    // The new snapshot is in place before any signal goes out, so a slot that calls a getter reads
    // the new values. Emitting first would hand it the old ones.
    const Shown before = std::exchange(m_shown, now);
    if (now.destination != before.destination || now.route.titleKey != before.route.titleKey)
        Q_EMIT destinationChanged();
    if (now.showsTip != before.showsTip || now.route.tipText != before.route.tipText
        || now.route.tipDetails != before.route.tipDetails || now.route.helpAnchor != before.route.helpAnchor)
        Q_EMIT tipChanged();
    if (now.language != before.language)
        Q_EMIT languageChanged();
    if (now.showsUpdate != before.showsUpdate || now.updateVersion != before.updateVersion || now.updateUrl != before.updateUrl)
        Q_EMIT updateChanged();
}

void MainView::rewireGuide()
{
    // The old guide's connections must go first, or a replaced guide would still change screens
    // and raise the cleanup alert.
    for (const auto &c : std::as_const(m_guideConnections))
        disconnect(c);
    m_guideConnections.clear();
    if (!m_guide)
        return;
    // The first two forward straight to showsGuidePanelChanged because the panel depends on both
    // flags. It can therefore fire without a change in the result, as when visibility toggles
    // while the guide is inactive.
    m_guideConnections << connect(m_guide, &OnboardingGuideManager::isActiveChanged, this, &MainView::showsGuidePanelChanged)
                       << connect(m_guide, &OnboardingGuideManager::isPanelVisibleChanged, this,
                                  &MainView::showsGuidePanelChanged)
                       << connect(m_guide, &OnboardingGuideManager::currentStepIndexChanged, this, &MainView::onStepChanged)
                       << connect(m_guide, &OnboardingGuideManager::guideCompleted, this, &MainView::onGuideCompleted);
}

// Three states: no value without a session or event, otherwise the event's own flag.
std::optional<bool> MainView::eventActive() const
{
    if (!m_session || !m_session->event())
        return std::nullopt;
    return m_session->event()->isActive;
}

void MainView::onEventChanged()
{
    // The event notifies on every assignment; only a change of its online
    // state counts, and an absent event counts as offline.
    const std::optional<bool> now = eventActive();
    // No value and false compare as different, so going from no event to an offline one also
    // passes this test. From true to false or to no event, a user on requests or messages is sent
    // to the dashboard; false to true stops at the next check.
    const bool changed = now != m_lastEventActive;
    // Stored before the early return, so the baseline stays right even when no navigation is set.
    m_lastEventActive = now;
    if (!changed || now.value_or(false) || !m_navigation)
        return;
    const Destination selected = m_navigation->selectedNavigation();
    if (selected == Destination::requests || selected == Destination::messages)
        m_navigation->setSelectedNavigation(Destination::dashboard);
}

void MainView::onStepChanged()
{
    if (!m_guide || !m_navigation)
        return;
    const std::optional<OnboardingStep> step = m_guide->currentStep();
    if (!step)
        return;
    bool ok = false;
    // A step names its screen by enumerator, so "messages" selects Destination::messages. An
    // unknown name leaves ok false and the current screen stays.
    const int value = QMetaEnum::fromType<Destination>().keyToValue(step->navigation.toLatin1().constData(), &ok);
    if (ok && m_navigation->selectedNavigation() != Destination(value))
        m_navigation->setSelectedNavigation(Destination(value));
}

void MainView::onGuideCompleted()
{
    if (m_demo && m_demo->isDemoActive())
        setShowDemoCleanupAlert(true);
}

double MainView::panelY() const
{
    // Not beside the highlighted row: a card that followed the rows moved its
    // "next" button away between two clicks. The row glows instead.
    return 8.0;
}

bool MainView::showsGuidePanel() const
{
    return m_guide && m_guide->isActive() && m_guide->isPanelVisible();
}

// These getters read the cached snapshot, so their values change only through refresh(), alongside
// the matching signals.
QString MainView::destination() const { return m_shown.destination; }
QString MainView::screenTitleKey() const { return m_shown.route.titleKey; }
bool MainView::showsTip() const { return m_shown.showsTip; }
QString MainView::tipText() const { return m_shown.route.tipText; }
QString MainView::tipDetails() const { return m_shown.route.tipDetails; }
QString MainView::tipHelpAnchor() const { return m_shown.route.helpAnchor; }
QString MainView::language() const { return m_shown.language; }
bool MainView::showsUpdateBanner() const { return m_shown.showsUpdate; }
QString MainView::updateVersion() const { return m_shown.updateVersion; }
QUrl MainView::updateDownloadUrl() const { return m_shown.updateUrl; }

// On a first run only the sheet opens; the guide then waits for completeWelcome().
void MainView::appeared()
{
    m_lastEventActive = eventActive();
    if (m_welcomeShown) {
        if (m_guide)
            m_guide->startGuide();
    } else {
        setShowWelcomeSheet(true);
    }
}

void MainView::reportHighlightFrame(const QRectF &frame)
{
    // An all-zero frame is ignored, which keeps the last reported position.
    if (frame == QRectF() || frame == m_highlightedItemFrame)
        return;
    m_highlightedItemFrame = frame;
    Q_EMIT highlightedItemFrameChanged();
}

// Asks only for the panel to hide; the guide is not ended here.
void MainView::detailClicked()
{
    if (m_guide && m_guide->isActive())
        m_guide->setPanelVisible(false);
}

void MainView::completeWelcome(bool loadDemo)
{
    setShowWelcomeSheet(false);
    if (!m_welcomeShown) {
        m_welcomeShown = true;
        Q_EMIT welcomeShownChanged();
    }
    m_preferences.setBoolean(QString::fromLatin1(kWelcomeShownKey), true);
    // Demo data is loaded before the guide starts, so its steps begin after that call.
    if (loadDemo && m_demo)
        m_demo->loadDemoData();
    if (m_guide)
        m_guide->startGuide();
}

// Closes the sheet without storing the preference or starting the guide, so the next appeared()
// offers the welcome again.
void MainView::dismissWelcome()
{
    setShowWelcomeSheet(false);
}

// The alert closes with either answer; only a yes clears the demo data.
void MainView::resolveDemoCleanup(bool deleteDemoData)
{
    if (deleteDemoData && m_demo)
        m_demo->clearDemoData();
    setShowDemoCleanupAlert(false);
}

// The snapshot is not touched directly: the banner goes when the session's availableUpdateChanged
// leads to refresh(). Nothing is remembered, so an update set later shows again.
void MainView::dismissUpdate()
{
    if (m_session)
        m_session->setAvailableUpdate(std::nullopt);
}

void MainView::setShowWelcomeSheet(bool value)
{
    if (m_showWelcomeSheet == value)
        return;
    m_showWelcomeSheet = value;
    Q_EMIT showWelcomeSheetChanged();
}

void MainView::setShowDemoCleanupAlert(bool value)
{
    if (m_showDemoCleanupAlert == value)
        return;
    m_showDemoCleanupAlert = value;
    Q_EMIT showDemoCleanupAlertChanged();
}

} // namespace jukora::app

#include "moc_MainView.cpp"
