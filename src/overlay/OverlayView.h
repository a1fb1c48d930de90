#pragma once

// The overlay designer: a working copy of the overlay configuration that every
// control edits; each change goes at once to the overlay feed, which stores
// it, updates the server and the open pages, and starts or stops the server.

#include "live/AdServiceApi.h"
#include "model/OverlayConfig.h"
#include "ui/ReceivedObject.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace jukora::live {
class OverlayFeed;
}
Q_MOC_INCLUDE("live/OverlayFeed.h")

namespace jukora::overlay {

class OverlayServer;

class OverlayView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverlayViewModel)
    Q_PROPERTY(jukora::live::OverlayFeed *overlayFeed READ overlayFeed WRITE setOverlayFeed NOTIFY overlayFeedChanged) // the configuration and its server
    Q_PROPERTY(jukora::live::AdServiceApi *adService READ adService WRITE setAdService NOTIFY adServiceChanged) // the ads for the overlay
    // The working configuration as its JSON object (all 49 keys), for bindings.
    Q_PROPERTY(QVariantMap config READ configMap NOTIFY configChanged)
    Q_PROPERTY(bool serverRunning READ serverRunning NOTIFY serverChanged)
    Q_PROPERTY(qint64 connectedClients READ connectedClients NOTIFY serverChanged)
    Q_PROPERTY(QObject *server READ serverObject NOTIFY overlayFeedChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString localIP READ localIP NOTIFY localIPChanged)
    Q_PROPERTY(QString browserSourceURL READ browserSourceURL NOTIFY statusChanged)
    Q_PROPERTY(bool showAdvanced READ showAdvanced WRITE setShowAdvanced NOTIFY showAdvancedChanged)
    Q_PROPERTY(QVariantList presetTiles READ presetTiles CONSTANT)
    Q_PROPERTY(QVariantList savedThemeRows READ savedThemeRows NOTIFY configChanged)
    Q_PROPERTY(int selectedPresetIndex READ selectedPresetIndex NOTIFY configChanged)
    Q_PROPERTY(QString logoHint READ logoHint NOTIFY logoHintChanged)
    Q_PROPERTY(bool logoShown READ logoShown NOTIFY configChanged)
    // The logo when it decodes as an image, else empty (the drop hint shows).
    Q_PROPERTY(QString logoPreviewURL READ logoPreviewURL NOTIFY configChanged)
    Q_PROPERTY(bool hasOverlayAds READ hasOverlayAds NOTIFY hasOverlayAdsChanged)

public:
    // Sponsor logos larger than this are refused with a hint.
    static constexpr qint64 kMaxLogoBytes = 5 * 1024 * 1024;

    explicit OverlayView(QObject *parent = nullptr);

    live::OverlayFeed *overlayFeed() const;
    void setOverlayFeed(live::OverlayFeed *overlayFeed);
    live::AdServiceApi *adService() const { return m_adService.get(); }
    void setAdService(live::AdServiceApi *adService);

    const OverlayConfig &config() const { return m_config; }
    QVariantMap configMap() const;
    // Replaces the working copy; an equal value hands nothing on.
    void setConfig(const OverlayConfig &config);

    bool serverRunning() const;
    qint64 connectedClients() const;
    QObject *serverObject() const;
    QString statusText() const;
    QString localIP() const { return m_localIP; }
    void setLocalIP(const QString &ip);
    QString browserSourceURL() const;
    bool showAdvanced() const { return m_showAdvanced; }
    void setShowAdvanced(bool show);
    QVariantList presetTiles() const;
    QVariantList savedThemeRows() const;
    int selectedPresetIndex() const;
    QString logoHint() const { return m_logoHint; }
    bool logoShown() const;
    QString logoPreviewURL() const;
    // An ad of the DJ's list is marked for the overlay; follows the ad list.
    bool hasOverlayAds() const;

    // Writes one member of the working copy by its JSON key ("showSponsor",
    // "customTheme.primaryColor"); a value of the wrong type changes nothing.
    Q_INVOKABLE bool set(const QString &key, const QVariant &value);
    Q_INVOKABLE void choosePreset(int index);
    Q_INVOKABLE void applySavedTheme(int index);
    Q_INVOKABLE void editSavedTheme(int index);
    Q_INVOKABLE void deleteSavedTheme(int index);
    Q_INVOKABLE void saveCurrentTheme(const QString &typedName);
    Q_INVOKABLE void copyBrowserSourceURL() const;
    // Reads a dropped logo file into a data URL; refuses files over 5 MB.
    Q_INVOKABLE bool setLogoFromFile(const QUrl &file);
    // A colour picked in a dialog, written as #RRGGBB (opacity dropped).
    Q_INVOKABLE bool setColor(const QString &key, const QColor &color);

    // The colour a stored colour text shows as.
    Q_INVOKABLE QColor colorFromHex(const QString &text) const;
    // Shows the screen: takes the central state's configuration and the address.
    Q_INVOKABLE void loadOnAppear();
    // Pushes the first ad marked for the overlay (with a design) to the
    // overlay pages as its card, in the ad's own design or the theme's.
    Q_INVOKABLE void sendTestAd();

Q_SIGNALS:
    void overlayFeedChanged();
    void adServiceChanged();
    void configChanged();
    void serverChanged();
    void statusChanged();
    void localIPChanged();
    void showAdvancedChanged();
    void logoHintChanged();
    void hasOverlayAdsChanged();

private:
    void handOn();
    void setLogoHint(const QString &hint);

    // Emits everything that follows the feed and its server.
    void feedReplaced();

    ui::ReceivedObject<live::OverlayFeed> m_overlayFeed {this, [this] { feedReplaced(); }};
    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::AdServiceApi> m_adService {this, [this] {
        Q_EMIT adServiceChanged();
        Q_EMIT hasOverlayAdsChanged();
    }};
    // clang-format on
    OverlayConfig m_config;
    QString m_localIP = QStringLiteral("localhost");
    bool m_showAdvanced = false;
    QString m_logoHint;
    mutable QString m_checkedLogo;
    mutable bool m_checkedLogoIsImage = false;
};

} // namespace jukora::overlay
