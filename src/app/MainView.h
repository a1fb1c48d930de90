#pragma once

#include "app/DemoDataManager.h"
#include "app/OnboardingGuideManager.h"
#include "live/NavigationItem.h"
#include "platform/PreferencesStore.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
class NavigationState;
} // namespace jukora::live
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("live/NavigationState.h")

namespace jukora::app {

// The main window once the DJ is signed in: sidebar, update banner, the
// screen of the selected destination with its quick tip, and over it the
// guide's panel. It presents the welcome sheet until the DJ has completed it
// once, keeps the selection in step with the guide, leaves the requests and
// messages screens when the event goes offline, and offers to remove the demo
// data when the guide is completed (into the lists the demo manager was
// given).
class MainView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MainViewModel)
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // the destination shown
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the event's online state, the update
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // quick tips, language
    Q_PROPERTY(jukora::app::OnboardingGuideManager *guide READ guide WRITE setGuide NOTIFY guideChanged)
    Q_PROPERTY(jukora::app::DemoDataManager *demo READ demo WRITE setDemo NOTIFY demoChanged)
    /// The DJ has completed the welcome sheet once (stored under "guide_welcome_shown").
    Q_PROPERTY(bool welcomeShown READ welcomeShown NOTIFY welcomeShownChanged)
    Q_PROPERTY(bool showWelcomeSheet READ showWelcomeSheet NOTIFY showWelcomeSheetChanged)
    Q_PROPERTY(bool showDemoCleanupAlert READ showDemoCleanupAlert NOTIFY showDemoCleanupAlertChanged)
    /// Frame of the row the guide highlights, in the main view's coordinates.
    Q_PROPERTY(QRectF highlightedItemFrame READ highlightedItemFrame NOTIFY highlightedItemFrameChanged)
    Q_PROPERTY(double panelOffsetX READ panelOffsetX CONSTANT)
    /// Vertical place of the guide panel beside the sidebar: one place for every
    /// step, so its buttons stay under the pointer of a DJ clicking through them.
    Q_PROPERTY(double panelY READ panelY NOTIFY highlightedItemFrameChanged)
    /// The guide runs and its panel is to be shown.
    Q_PROPERTY(bool showsGuidePanel READ showsGuidePanel NOTIFY showsGuidePanelChanged)
    /// The selected destination's name, e.g. "requests".
    Q_PROPERTY(QString destination READ destination NOTIFY destinationChanged)
    /// Text key of the selected destination's title.
    Q_PROPERTY(QString screenTitleKey READ screenTitleKey NOTIFY destinationChanged)
    /// The quick tip of the selected screen shows (tips on and the screen has one).
    Q_PROPERTY(bool showsTip READ showsTip NOTIFY tipChanged)
    Q_PROPERTY(QString tipText READ tipText NOTIFY tipChanged)
    Q_PROPERTY(QString tipDetails READ tipDetails NOTIFY tipChanged)
    Q_PROPERTY(QString tipHelpAnchor READ tipHelpAnchor NOTIFY tipChanged)
    /// Language of the settings in use, for the tip's help link and the welcome sheet.
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    /// The update banner shows: an update with a version is announced.
    Q_PROPERTY(bool showsUpdateBanner READ showsUpdateBanner NOTIFY updateChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateChanged)
    /// The download link; empty when absent or not a valid URL.
    Q_PROPERTY(QUrl updateDownloadUrl READ updateDownloadUrl NOTIFY updateChanged)

public:
    static constexpr auto kWelcomeShownKey = "guide_welcome_shown";
    static constexpr double kPanelOffsetX = 310;

    using Destination = live::NavigationItem;

    // What the router shows for a destination.
    struct Route {
        QString screen;       // the screen's class name
        QString titleKey;     // the sidebar title of the destination
        QString extra;        // what the screen is given besides the central state
        QString tipText;      // empty: the screen has no tip
        QString tipDetails;
        QString helpAnchor;
        bool operator==(const Route &) const = default;
    };
    static Route route(Destination destination);
    static QString destinationName(Destination destination);

    explicit MainView(platform::PreferencesStore &preferences = platform::PreferencesStore::standard(),
                      QObject *parent = nullptr);

    live::NavigationState *navigation() const;
    void setNavigation(live::NavigationState *navigation);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    OnboardingGuideManager *guide() const { return m_guide; }
    void setGuide(OnboardingGuideManager *guide);
    DemoDataManager *demo() const { return m_demo; }
    void setDemo(DemoDataManager *demo);

    bool welcomeShown() const { return m_welcomeShown; }
    bool showWelcomeSheet() const { return m_showWelcomeSheet; }
    bool showDemoCleanupAlert() const { return m_showDemoCleanupAlert; }
    QRectF highlightedItemFrame() const { return m_highlightedItemFrame; }
    double panelOffsetX() const { return kPanelOffsetX; }
    double panelY() const;
    bool showsGuidePanel() const;
    QString destination() const;
    QString screenTitleKey() const;
    bool showsTip() const;
    QString tipText() const;
    QString tipDetails() const;
    QString tipHelpAnchor() const;
    QString language() const;
    bool showsUpdateBanner() const;
    QString updateVersion() const;
    QUrl updateDownloadUrl() const;

    // The main view came on screen: resume the guide, or greet the DJ first.
    Q_INVOKABLE void appeared();
    // The sidebar reports the highlighted row's frame; a zero frame never
    // replaces one already reported.
    Q_INVOKABLE void reportHighlightFrame(const QRectF &frame);
    // A click into the detail column hides the guide's panel while it runs.
    Q_INVOKABLE void detailClicked();
    // The welcome sheet's completion: true when the DJ chose the demo data.
    Q_INVOKABLE void completeWelcome(bool loadDemo);
    // The welcome sheet was closed without its completion.
    Q_INVOKABLE void dismissWelcome();
    // The demo cleanup alert's buttons.
    Q_INVOKABLE void resolveDemoCleanup(bool deleteDemoData);
    // The update banner's close button.
    Q_INVOKABLE void dismissUpdate();

Q_SIGNALS:
    void navigationChanged();
    void sessionChanged();
    void settingsChanged();
    void guideChanged();
    void demoChanged();
    void welcomeShownChanged();
    void showWelcomeSheetChanged();
    void showDemoCleanupAlertChanged();
    void highlightedItemFrameChanged();
    void showsGuidePanelChanged();
    void destinationChanged();
    void tipChanged();
    void languageChanged();
    void updateChanged();

private:
    void rewireGuide();
    void onEventChanged();
    void onStepChanged();
    void onGuideCompleted();
    // Recomputes the shown values and notifies the groups that changed.
    void refresh();
    void setShowWelcomeSheet(bool value);
    void setShowDemoCleanupAlert(bool value);
    std::optional<bool> eventActive() const;

    platform::PreferencesStore &m_preferences;
    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::NavigationState> m_navigation {this, [this] {
        Q_EMIT navigationChanged();
        refresh();
    }};
    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        m_lastEventActive = std::nullopt;
        Q_EMIT sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        Q_EMIT settingsChanged();
        refresh();
    }};
    // clang-format on
    QPointer<OnboardingGuideManager> m_guide;
    QPointer<DemoDataManager> m_demo;
    QList<QMetaObject::Connection> m_guideConnections;
    bool m_welcomeShown = false;
    bool m_showWelcomeSheet = false;
    bool m_showDemoCleanupAlert = false;
    QRectF m_highlightedItemFrame;
    std::optional<bool> m_lastEventActive;
    // What QML was last told.
    struct Shown {
        Route route;
        QString destination;
        bool showsTip = false;
        QString language;
        bool showsUpdate = false;
        QString updateVersion;
        QUrl updateUrl;
    };
    Shown computeShown() const;
    Shown m_shown;
};

} // namespace jukora::app
