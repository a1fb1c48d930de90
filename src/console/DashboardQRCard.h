#pragma once

#include "live/EventSession.h"
#include "live/GuestPageQRCode.h"
#include "live/Scheduler.h"
#include "model/SettingsStore.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace jukora::console {

// The dashboard card with the guest page's QR code and link, copying the link
// and saving the code as a PNG file.
class DashboardQRCard : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashboardQRCardModel)
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the event and the server
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)  // the server mode, the event's start
    /// The card shows (an event is loaded).
    Q_PROPERTY(bool hasEvent READ hasEvent NOTIFY linkChanged)
    /// Server base address + "/" + event id; empty without an event.
    Q_PROPERTY(QString guestPageURL READ guestPageURL NOTIFY linkChanged)
    /// The link parses as a URL: the link line shows.
    Q_PROPERTY(bool linkIsURL READ linkIsURL NOTIFY linkChanged)
    /// The guest link only opens on this machine (a loopback address): the
    /// card warns that guests' phones cannot reach it.
    Q_PROPERTY(bool linkIsLoopback READ linkIsLoopback NOTIFY linkChanged)
    Q_PROPERTY(QImage qrImage READ qrImage NOTIFY qrImageChanged)
    Q_PROPERTY(bool hasQRImage READ hasQRImage NOTIFY qrImageChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    /// The save dialog's proposed file name.
    Q_PROPERTY(QString proposedFileName READ proposedFileName NOTIFY linkChanged)
    /// Outcome of the last save; empty while there is none.
    Q_PROPERTY(QString saveMessage READ saveMessage NOTIFY saveMessageChanged)
    Q_PROPERTY(bool saveFailed READ saveFailed NOTIFY saveMessageChanged)

public:
    static constexpr int kPixelsPerModule = 10;
    static constexpr std::chrono::milliseconds kCopiedLifetime {2000};

    explicit DashboardQRCard(QObject *parent = nullptr);
    ~DashboardQRCard() override;

    void setScheduler(live::Scheduler *scheduler) { m_scheduler.set(scheduler); }

    live::EventSession *session() const { return m_code.session(); }
    void setSession(live::EventSession *session);
    SettingsStore *settings() const { return m_code.settings(); }
    void setSettings(SettingsStore *settings);
    bool hasEvent() const;
    QString guestPageURL() const;
    bool linkIsURL() const;
    bool linkIsLoopback() const;
    QImage qrImage() const { return m_code.image(); }
    bool hasQRImage() const { return !m_code.image().isNull(); }
    bool copied() const { return m_copied; }
    QString proposedFileName() const;
    QString saveMessage() const { return m_saveMessage; }
    bool saveFailed() const { return m_saveFailed; }

    // The QR code's name (ui::proposedSaveName) with the event's name and the
    // day of a valid start time in the local time zone.
    static QString proposedFileName(const QString &eventName, const std::optional<QString> &startsAt);

    // Makes the QR image for the current link; an empty link keeps the old one.
    Q_INVOKABLE void generateQRCode();
    Q_INVOKABLE void copyLink();
    // The save button: takes the code shown now; the dialog's answer writes it,
    // even when the event changed while the dialog was open.
    Q_INVOKABLE bool beginSave();
    // The save dialog's answer (a typed name and a missing ".png" work; a
    // typed folder must exist): writes the code taken at the press as PNG;
    // whether it was written.
    Q_INVOKABLE bool writeQRCodePNG(const QUrl &file);

Q_SIGNALS:
    void sessionChanged();
    void settingsChanged();
    void linkChanged();
    void qrImageChanged();
    void copiedChanged();
    void saveMessageChanged();

private:
    void setCopied(bool value);
    void setSaveMessage(const QString &text, bool failed);
    live::Scheduler &scheduler();

    live::GuestPageQRCode m_code {kPixelsPerModule};
    bool m_copied = false;
    QString m_saveMessage;
    bool m_saveFailed = false;
    QImage m_savingImage;
    live::SchedulerChoice m_scheduler;
};

} // namespace jukora::console
