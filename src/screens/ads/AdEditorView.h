#pragma once

#include "promotions/AdsApi.h"

#include "model/EventAd.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora::ads {

class AdService;

// The editor of one ad: a working copy of its design, display mode, schedule
// and overlay switch, a phone preview rebuilt 300 ms after the last edit, and
// Save, Activate and Send as broadcast. The stored ad changes only through
// Save; saving the ad the guests see sends the change to them at once. The
// owner sets `ad`, `eventId` and the save handler once.
class AdEditorView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AdEditorViewModel)
    QML_UNCREATABLE("The ad manager makes the editor of the selected ad.")
    Q_PROPERTY(QString headline READ headline WRITE setHeadline NOTIFY designChanged)
    Q_PROPERTY(QString subtext READ subtext WRITE setSubtext NOTIFY designChanged)
    Q_PROPERTY(QString emoji READ emoji WRITE setEmoji NOTIFY designChanged)
    /// Raw text of the font preset ("modern" …).
    Q_PROPERTY(QString fontPreset READ fontPreset WRITE setFontPreset NOTIFY designChanged)
    /// Raw text of the gradient preset while the background is a gradient, else empty.
    Q_PROPERTY(QString gradientPreset READ gradientPreset NOTIFY designChanged)
    /// The solid background colour, "#6B21A8" while the background is not solid.
    Q_PROPERTY(QString solidColor READ solidColor NOTIFY designChanged)
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor NOTIFY designChanged)
    Q_PROPERTY(QString accentColor READ accentColor WRITE setAccentColor NOTIFY designChanged)
    Q_PROPERTY(bool showLogo READ showLogo WRITE setShowLogo NOTIFY designChanged)
    /// Index of the background mode (gradient, solid colour, dark).
    Q_PROPERTY(int bgMode READ bgMode NOTIFY bgModeChanged)
    /// 0 banner, 1 full screen.
    Q_PROPERTY(int displayMode READ displayMode WRITE setDisplayMode NOTIFY displayModeChanged)
    /// 0 manual, 1 interval, 2 continuous.
    Q_PROPERTY(int scheduleMode READ scheduleMode WRITE setScheduleMode NOTIFY scheduleChanged)
    Q_PROPERTY(int intervalMinutes READ intervalMinutes WRITE setIntervalMinutes NOTIFY scheduleChanged)
    Q_PROPERTY(int durationSeconds READ durationSeconds WRITE setDurationSeconds NOTIFY scheduleChanged)
    Q_PROPERTY(bool showInOverlay READ showInOverlay WRITE setShowInOverlay NOTIFY showInOverlayChanged)
    Q_PROPERTY(QString previewHTML READ previewHTML NOTIFY previewHTMLChanged)
    Q_PROPERTY(bool isActivating READ isActivating NOTIFY isActivatingChanged)
    /// The guests see this ad now: there is nothing to activate.
    Q_PROPERTY(bool isShown READ isShown NOTIFY isShownChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// A broadcast is on its way: its button is off.
    Q_PROPERTY(bool isBroadcasting READ isBroadcasting NOTIFY broadcastStateChanged)
    /// A short confirmation after the broadcast reached the web service; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY broadcastStateChanged)
    Q_PROPERTY(QStringList displayModeLabels READ displayModeLabels CONSTANT)
    Q_PROPERTY(QStringList scheduleModeLabels READ scheduleModeLabels CONSTANT)

public:
    static constexpr int kPreviewDelayMs = 300;

    AdEditorView(EventAd ad, QString eventId, std::function<void(EventAd)> onSave, AdService &service,
                 AdsApi &api, QObject *parent = nullptr);

    // The design an ad without one starts from, its texts in the interface language.
    static AdDesign defaultDesign();

    QString headline() const { return m_design.headline; }
    QString subtext() const { return m_design.subtext; }
    QString emoji() const { return m_design.emoji; }
    QString fontPreset() const { return toWire(m_design.fontPreset); }
    QString gradientPreset() const;
    QString solidColor() const;
    QString textColor() const { return m_design.textColor; }
    QString accentColor() const { return m_design.accentColor; }
    bool showLogo() const { return m_design.showLogo; }
    int bgMode() const { return m_bgMode; }
    int displayMode() const { return int(m_displayMode); }
    int scheduleMode() const { return int(m_schedule.mode); }
    int intervalMinutes() const { return int(m_schedule.intervalMinutes); }
    int durationSeconds() const { return int(m_schedule.durationSeconds); }
    bool showInOverlay() const { return m_showInOverlay; }
    QString previewHTML() const { return m_previewHTML; }
    bool isActivating() const { return m_isActivating; }
    bool isShown() const;
    QString errorMessage() const { return m_errorMessage; }
    bool isBroadcasting() const { return m_isBroadcasting; }
    QString notice() const { return m_notice; }
    QStringList displayModeLabels() const;
    QStringList scheduleModeLabels() const;
    const AdDesign &design() const { return m_design; }

    void setHeadline(const QString &value);
    void setSubtext(const QString &value);
    void setEmoji(const QString &value);
    void setFontPreset(const QString &raw);
    void setTextColor(const QString &value);
    void setAccentColor(const QString &value);
    void setShowLogo(bool value);
    void setDisplayMode(int value);
    void setScheduleMode(int value);
    void setIntervalMinutes(int value);
    void setDurationSeconds(int value);
    void setShowInOverlay(bool value);

    // The screen came on: the background mode from the design, then the preview.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void pickBgMode(int mode);
    Q_INVOKABLE void pickGradient(const QString &raw);
    Q_INVOKABLE void pickSolidColor(const QString &hex);
    Q_INVOKABLE void saveAd();
    Q_INVOKABLE void activateNow();
    Q_INVOKABLE void sendAsBroadcast();

    // The stored ad as the list has it now (renamed, counted); the working
    // state stays as the DJ left it.
    void setStoredAd(EventAd ad) { m_ad = std::move(ad); }
    // The ad as Save hands it on: the stored ad with the working state.
    EventAd editedAd() const;
    QCoro::Task<> activate();
    QCoro::Task<> broadcast();
    // Sends a saved change of the shown ad to the guests (see saveAd).
    QCoro::Task<> publishSaved(EventAd ad);

Q_SIGNALS:
    void designChanged();
    void bgModeChanged();
    void displayModeChanged();
    void scheduleChanged();
    void showInOverlayChanged();
    void previewHTMLChanged();
    void isActivatingChanged();
    void isShownChanged();
    void errorMessageChanged();
    void broadcastStateChanged();

private:
    void changeDesign(const std::function<void(AdDesign &)> &edit);
    void schedulePreviewUpdate();
    void updatePreview();
    void setActivating(bool value);
    void setBroadcastState(bool broadcasting, const QString &notice);
    void setErrorMessage(const QString &value);

    EventAd m_ad;
    QString m_eventId;
    std::function<void(EventAd)> m_onSave;
    QPointer<AdService> m_service;
    AdsApi &m_api;
    AdDesign m_design;
    AdDisplayMode m_displayMode;
    AdSchedule m_schedule;
    bool m_showInOverlay;
    int m_bgMode = 0;
    bool m_onScreen = false;
    QString m_previewHTML;
    QTimer m_previewTimer;
    bool m_isActivating = false;
    QString m_errorMessage;
    bool m_isBroadcasting = false;
    QString m_notice;
};

} // namespace jukora::ads
