#pragma once

#include "live/EventRoster.h"
#include "model/SavedEvent.h"

#include <QImage>
#include <QNetworkAccessManager>
#include "live/GuestPageQRCode.h"
#include "live/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPainter;
class QNetworkReply;

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("DesignerDrafts.h")

namespace jukora::media {

class DesignerDrafts;

// Downloads an event banner. Only http and https addresses are fetched, a
// reply may carry at most 20 MB, and only the newest download reports: a
// newer start drops the older reply. Replies belong to this object, so none
// outlives the screen that owns it.
class BannerDownload : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

    explicit BannerDownload(QObject *parent = nullptr);

    // The address as a URL that may be fetched; nothing for other schemes or
    // a text that is no URL.
    static std::optional<QUrl> acceptedAddress(const QString &text);
    // Starts a download, replacing the one under way.
    void start(const QUrl &url);
    // Drops the download under way, if any.
    void cancel();

Q_SIGNALS:
    // The newest download arrived: the decoded picture, null when the bytes
    // are no picture.
    void arrived(const QImage &image);
    // The newest download failed (network, size cap); the caller keeps what it shows.
    void failed();

private:
    void onFinished(QNetworkReply *reply, quint64 generation);

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    quint64 m_generation = 0;
};

// What the designers share: the settings and the event session, the QR code of the guest page,
// the banner of the active saved event, the busy flag of an export, the one
// status line that reports a failed save or print, the short confirmation of
// a save or copy, and a rendered picture that waits to be saved.
class MediaDesigner : public QObject {
    Q_OBJECT
    // The type the designers' shared layouts (toolbar, preview, toggles) take.
    QML_NAMED_ELEMENT(MediaDesignerModel)
    QML_UNCREATABLE("A designer is the poster, the social media or the story designer.")
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the active saved event and the DJ's name
    Q_PROPERTY(jukora::live::EventRoster *roster READ roster WRITE setRoster) // the saved events
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the loaded event's guest page
    Q_PROPERTY(bool isEmbedded READ isEmbedded WRITE setEmbedded NOTIFY embeddedChanged)
    // The id of the DJ's saved event the designer lays out; empty: the active event.
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY eventIdChanged)
    // Where the settings and the waiting picture outlive the screen; JukoraApp hands in its own.
    Q_PROPERTY(jukora::media::DesignerDrafts *drafts READ drafts WRITE setDrafts NOTIFY draftsChanged)
    Q_PROPERTY(bool hasQRImage READ hasQRImage NOTIFY assetsChanged)
    Q_PROPERTY(bool hasBannerImage READ hasBannerImage NOTIFY assetsChanged)
    // The active saved event names a banner address (an empty one too).
    Q_PROPERTY(bool eventHasBanner READ eventHasBanner NOTIFY eventDataChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY exportingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // A short confirmation ("Bild gespeichert: …"); empty again after a few seconds.
    Q_PROPERTY(QString confirmationText READ confirmationText NOTIFY confirmationChanged)
    // Finished work (a rendered picture, the story's video) waits to be saved:
    // after a failed save, and after the save dialog closed without a file.
    // It stays until it is saved, discarded or rendered anew, also when the
    // screen goes (the drafts keep a picture, StoryExports the video).
    Q_PROPERTY(bool hasPendingSave READ hasPendingSave NOTIFY pendingSaveChanged)
    Q_PROPERTY(QString proposedFileName READ proposedFileName NOTIFY canvasChanged)
    Q_PROPERTY(QSizeF canvasSize READ canvasSize NOTIFY canvasChanged)
    // The designer's own record by field name, written one field at a time through set().
    Q_PROPERTY(QVariantMap config READ configMap NOTIFY configChanged)
    // The wreath is on but cannot show in the chosen format or layout.
    Q_PROPERTY(bool wreathBlocked READ wreathBlocked NOTIFY configChanged)
    // The pickers' choices the designers share.
    Q_PROPERTY(QVariantList formats READ formats CONSTANT)
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QVariantList decorations READ decorations CONSTANT)
    Q_PROPERTY(QVariantList qrScales READ qrScales CONSTANT)
    Q_PROPERTY(QVariantList fontScales READ fontScales CONSTANT)

public:
    live::EventRoster *roster() const { return m_roster; }
    void setRoster(live::EventRoster *roster) { m_roster = roster; }
    explicit MediaDesigner(QObject *parent = nullptr);
    ~MediaDesigner() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    bool isEmbedded() const { return m_embedded; }
    void setEmbedded(bool value);
    const QString &eventId() const { return m_eventId; }
    // Lays out that event: its names, guest page, banner and the picture the
    // drafts keep of it.
    void setEventId(const QString &eventId);
    DesignerDrafts *drafts() const;
    // Takes back what the designer kept there (its settings, a waiting
    // picture) and keeps every later change there.
    void setDrafts(DesignerDrafts *drafts);
    bool hasQRImage() const { return !m_code.image().isNull(); }
    bool hasBannerImage() const { return !m_bannerImage.isNull(); }
    const QImage &qrImage() const { return m_code.image(); }
    const QImage &bannerImage() const { return m_bannerImage; }
    bool eventHasBanner() const;
    bool isExporting() const { return m_exporting; }
    QString statusText() const { return m_status; }
    QString confirmationText() const { return m_confirmation; }
    virtual bool hasPendingSave() const { return !m_pendingPng.isEmpty() && !m_exporting; }
    QVariantList formats() const;
    QVariantList presets() const;
    QVariantList decorations() const;
    QVariantList qrScales() const;
    QVariantList fontScales() const;

    // The guest page of the loaded event; empty without one.
    QString guestPageURL() const;
    // The event laid out: eventId's, else the settings' active one.
    QString designedEventId() const;
    // The first saved event with that id, read afresh.
    std::optional<SavedEvent> designedEvent() const;
    QString fallbackDjName() const;

    // The screen appeared: the QR code, then the banner.
    Q_INVOKABLE void appeared();
    void makeQRImage();
    void loadBannerImage();

    // The canvas: its size in points and its painting at that size. `progress`
    // is the animation position; still pictures ignore it.
    virtual QSizeF canvasSize() const = 0;
    virtual void paintCanvas(QPainter &painter, const QSizeF &size, double progress) const = 0;
    virtual QString proposedFileName() const = 0;
    virtual QVariantMap configMap() const = 0;
    virtual bool wreathBlocked() const = 0;
    // Writes one field of the designer's record; false for an unknown field or
    // a value of the wrong kind.
    Q_INVOKABLE virtual bool set(const QString &field, const QVariant &value) = 0;

    // The displayed size of the canvas in a preview area of w × h with at
    // least `margin` free on each side.
    Q_INVOKABLE QSizeF previewSizeIn(double w, double h, double margin) const;

    // The save dialog closed without a file (its cancel, Escape, a press
    // beside it): the rendered picture waits for "save" or "discard".
    Q_INVOKABLE void saveDialogClosed();
    // The DJ's discard: the waiting work is dropped, with a failed save's line.
    Q_INVOKABLE virtual void discardPendingSave();
    // "Save again": the save dialog opens once more for the picture that waits.
    Q_INVOKABLE bool resumePendingSave();

    // How long a confirmation shows.
    static constexpr std::chrono::milliseconds kConfirmationLifetime {4000};
    // Tests drive the confirmations' and the preview's timers by hand.
    void setScheduler(live::Scheduler *scheduler) { m_scheduler.set(scheduler); }

    // For tests: the network the banner download uses.
    BannerDownload &bannerDownload() { return m_banner; }

Q_SIGNALS:
    void settingsChanged();
    void sessionChanged();
    void embeddedChanged();
    void eventIdChanged();
    void draftsChanged();
    void assetsChanged();
    void eventDataChanged();
    void exportingChanged();
    void statusChanged();
    void confirmationChanged();
    void pendingSaveChanged();
    void canvasChanged();
    void configChanged();

protected:
    // What else the screen does when it appears (after the QR code and banner).
    virtual void onAppeared() {}
    // The designer's name among the drafts, its settings as kept there and
    // taking kept settings back; a designer without a name keeps nothing.
    virtual QString draftName() const { return {}; }
    virtual QVariant draftSettings() const { return {}; }
    virtual void takeDraftSettings(const QVariant &) { }
    void setExporting(bool value);
    // The status line as it stands (empty: none); each failure words its whole line.
    void setStatus(const QString &text);
    // A save that failed, for `reason`: "Speichern fehlgeschlagen: …". Only a
    // save says so; an export, a print or a share words its own line.
    void setSaveFailure(const QString &reason);
    // Shows a confirmation for kConfirmationLifetime.
    void showConfirmation(const QString &text);
    live::Scheduler &scheduler() { return m_scheduler.get(); }
    // Keeps a rendered picture as PNG bytes until it is saved (or dropped);
    // false for a picture that cannot be encoded.
    bool holdPng(const QImage &image);
    // Writes the waiting picture at the dialog's answer (SaveFile.h rules)
    // through a temporary file that replaces the target only when complete.
    // A failure shows in the status line and keeps the picture for "save again".
    bool writePendingPng(const QUrl &file);

private:
    QPointer<live::EventRoster> m_roster; // the saved events
    // Every change of the waiting picture goes through here, to the drafts too.
    void setPendingPng(const QByteArray &png);
    // The picture the drafts keep of the event laid out now takes the place
    // of the one held.
    void takeWaitingPicture();

    QPointer<SettingsStore> m_settings;
    QPointer<live::EventSession> m_session;
    live::GuestPageQRCode m_code;
    bool m_embedded = true;
    QString m_eventId;
    QImage m_bannerImage;
    BannerDownload m_banner;
    bool m_exporting = false;
    QString m_status;
    QString m_confirmation;
    quint64 m_confirmationNumber = 0;
    QByteArray m_pendingPng;
    QString m_pendingEventId; // the event m_pendingPng shows
    QPointer<DesignerDrafts> m_drafts;
    live::SchedulerChoice m_scheduler;
};

} // namespace jukora::media
