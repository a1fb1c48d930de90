#pragma once

// The designer's live preview: the page the server serves, generated from
// the working configuration and shown in a web view at the chosen stream
// size. Test events reach it by script; widgets in the custom position
// report drags and resizes back through the web channel (positionUpdate).

#include "OverlayView.h"

#include "live/OverlayServerApi.h"
#include "model/OverlayConfig.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace jukora::overlay {

class OverlayPreviewBridge;

class OverlayPreviewPane : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverlayPreviewPaneModel)
    Q_PROPERTY(jukora::overlay::OverlayView *designer READ designer WRITE setDesigner NOTIFY designerChanged)
    Q_PROPERTY(int resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)
    Q_PROPERTY(int canvasWidth READ canvasWidth NOTIFY resolutionChanged)
    Q_PROPERTY(int canvasHeight READ canvasHeight NOTIFY resolutionChanged)
    Q_PROPERTY(QString sizeCaption READ sizeCaption NOTIFY resolutionChanged)
    Q_PROPERTY(QStringList resolutionKeys READ resolutionKeys CONSTANT)
    Q_PROPERTY(bool showCheckerboard READ showCheckerboard WRITE setShowCheckerboard NOTIFY showCheckerboardChanged)
    Q_PROPERTY(bool autoPreview READ autoPreview WRITE setAutoPreview NOTIFY autoPreviewChanged)
    // The page to show; a new address after every render.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageUrlChanged)
    // True in programs that started the web engine (the application).
    Q_PROPERTY(bool webViewAvailable READ webViewAvailable CONSTANT)
    // Run in each loaded page: attaches the web channel as the page's host.
    Q_PROPERTY(QString hostScript READ hostScript CONSTANT)
    // The one object registered on the web channel.
    Q_PROPERTY(QObject *channelObject READ channelObject CONSTANT)

public:
    static constexpr int kAutoPreviewStepMs = 4000;

    explicit OverlayPreviewPane(QObject *parent = nullptr);
    ~OverlayPreviewPane() override;

    OverlayView *designer() const { return m_designer; }
    void setDesigner(OverlayView *designer);
    int resolution() const { return int(m_resolution); }
    void setResolution(int resolution);
    int canvasWidth() const;
    int canvasHeight() const;
    QString sizeCaption() const;
    QStringList resolutionKeys() const;
    bool showCheckerboard() const { return m_showCheckerboard; }
    void setShowCheckerboard(bool show);
    bool autoPreview() const { return m_autoPreview; }
    void setAutoPreview(bool on);
    QUrl pageUrl() const { return m_pageUrl; }
    int renderCount() const { return m_renderCount; }
    static bool webViewAvailable();
    static QString hostScript();
    QObject *channelObject() const;
    // Called once by a program that initialised Qt WebEngine before its
    // application object.
    static void setWebViewAvailable(bool available);

    // Generates the page for the configuration and points pageUrl at it.
    void render(const OverlayConfig &config);
    // The script that hands one event to the page.
    static QString eventScript(const live::OverlayEvent &event);
    // Hands the event to the preview and, with `toServer` while the server
    // runs, to the connected pages.
    void sendTestEvent(const live::OverlayEvent &event, bool toServer);
    Q_INVOKABLE void sendTestNowPlaying();
    Q_INVOKABLE void sendTestRequest();
    Q_INVOKABLE void sendTestBroadcast();
    // Called by the page over the web channel.
    Q_INVOKABLE void positionUpdate(const QVariantMap &message);
    void applyPositionUpdate(const QString &widget, double x, double y, double scale);
    // The pane left the screen: the auto preview stops.
    Q_INVOKABLE void leaveScreen();
    // The pane came on screen: the page is rendered afresh.
    Q_INVOKABLE void appear();

Q_SIGNALS:
    void designerChanged();
    void resolutionChanged();
    void showCheckerboardChanged();
    void autoPreviewChanged();
    void pageUrlChanged();
    // Run this script in the page (test events).
    void scriptRequested(const QString &script);

private:
    void configChanged();
    void startAutoPreview();
    void stopAutoPreview();
    void autoPreviewStep();
    QList<live::OverlayEvent> autoPreviewCycle();

    QPointer<OverlayView> m_designer;
    OverlayPreviewResolution m_resolution = OverlayPreviewResolution::fullHD;
    bool m_showCheckerboard = true;
    bool m_autoPreview = false;
    std::optional<OverlayConfig> m_lastRendered;
    QTemporaryDir m_pages;
    QUrl m_pageUrl;
    int m_renderCount = 0;
    QTimer m_autoTimer;
    QList<live::OverlayEvent> m_cycle;
    int m_songs = 0;
    int m_requests = 0;
    int m_broadcasts = 0;
    std::unique_ptr<OverlayPreviewBridge> m_bridge;
};

} // namespace jukora::overlay
