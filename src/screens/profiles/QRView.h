#pragma once

#include "live/GuestPageQRCode.h"
#include "live/Scheduler.h"
#include "model/DJProfile.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class QPrinter;

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("ProfilesCalls.h")

namespace jukora::profiles {

class ProfilesCalls;

// How guests reach the active event: the QR code of the guest page, the guest
// and DJ links, the PIN of the event's DJ profile (hidden until the DJ shows
// it), copying the link, saving the code as PNG and printing it.
//
// The links and the event name follow the loaded event; the profile and the
// start date come from the active saved event. The code and the profile are
// made again when the screen appears and when the loaded event's id changes.
class QRView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(QRViewModel)
    Q_PROPERTY(jukora::profiles::ProfilesCalls *api MEMBER m_api WRITE setApi) // the profile calls (logo addresses); JukoraApp hands in its own
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the active saved event
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the loaded event and its server
    Q_PROPERTY(bool hasEvent READ hasEvent NOTIFY linksChanged)
    Q_PROPERTY(QString eventName READ eventName NOTIFY linksChanged)
    Q_PROPERTY(QString guestLink READ guestLink NOTIFY linksChanged)
    Q_PROPERTY(QString djLink READ djLink NOTIFY linksChanged)
    Q_PROPERTY(bool guestLinkIsURL READ guestLinkIsURL NOTIFY linksChanged)
    Q_PROPERTY(bool djLinkIsURL READ djLinkIsURL NOTIFY linksChanged)
    Q_PROPERTY(bool hasQRImage READ hasQRImage NOTIFY qrImageChanged)
    Q_PROPERTY(QString qrImageSource READ qrImageSource NOTIFY qrImageChanged)
    Q_PROPERTY(bool showPinRow READ showPinRow NOTIFY profileChanged)
    Q_PROPERTY(bool pinRevealed READ pinRevealed WRITE setPinRevealed NOTIFY profileChanged)
    // The PIN while revealed, else dots of its length.
    Q_PROPERTY(QString pinText READ pinText NOTIFY profileChanged)
    Q_PROPERTY(QString proposedFileName READ proposedFileName NOTIFY linksChanged)
    // The failure of the last save or print; empty when there is none.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    // A short confirmation of a copy or save; empty again after a few seconds.
    Q_PROPERTY(QString confirmationText READ confirmationText NOTIFY confirmationChanged)

public:
    static constexpr int kPixelsPerModule = 10;
    static constexpr int kPointSize = 300;
    static constexpr int kPrintPoints = 400;

    explicit QRView(QObject *parent = nullptr);
    ~QRView() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    void setApi(ProfilesCalls *api) { m_api = api; }

    bool hasEvent() const { return m_code.hasEvent(); }
    QString eventName() const;
    QString eventLink(QStringView prefix) const;
    QString guestLink() const { return eventLink(u"/"); }
    QString djLink() const { return eventLink(u"/dj/"); }
    bool guestLinkIsURL() const;
    bool djLinkIsURL() const;
    const QImage &qrImage() const { return m_code.image(); }
    bool hasQRImage() const { return !m_code.image().isNull(); }
    QString qrImageSource() const;
    const std::optional<DJProfileEntry> &activeProfile() const { return m_activeProfile; }
    bool showPinRow() const { return m_activeProfile && !m_activeProfile->djPin.isEmpty(); }
    bool pinRevealed() const { return m_pinRevealed; }
    void setPinRevealed(bool value);
    QString pinText() const;
    QString proposedFileName() const;
    QString saveError() const { return m_saveError; }
    QString confirmationText() const { return m_confirmation; }
    static constexpr std::chrono::milliseconds kConfirmationLifetime {4000};
    void setScheduler(live::Scheduler *scheduler) { m_scheduler.set(scheduler); }

    // The screen appeared: makes the code and loads the profile.
    Q_INVOKABLE void refreshQRScreen();
    Q_INVOKABLE void generateQRCode();
    void loadActiveProfile();
    Q_INVOKABLE void copyLink();
    // The save button: the code shown now is the one the dialog's answer writes.
    Q_INVOKABLE bool beginSave();
    // The save dialog's answer (a typed name and a missing ".png" work; a
    // typed folder must exist): writes the code taken at the press, else the
    // one shown now, as PNG, atomically.
    Q_INVOKABLE bool saveQRCodeTo(const QUrl &file);
    // Asks for a printer and prints; nothing without a code.
    Q_INVOKABLE void printQRCode();
    // Draws the code in a 400 × 400 pt frame at the page's top left.
    bool printTo(QPrinter &printer);

Q_SIGNALS:
    void settingsChanged();
    void sessionChanged();
    void linksChanged();
    void qrImageChanged();
    void profileChanged();
    void saveErrorChanged();
    void confirmationChanged();

private:
    // The handed-in calls; nullptr (logged) when none were.
    ProfilesCalls *api() const;
    QCoro::Task<> runProfileLoad(quint64 generation, qint64 profileId);
    void setSaveError(const QString &text);
    void showConfirmation(const QString &text);

    // Shown at 300 × 300 points whatever the pixel size.
    live::GuestPageQRCode m_code {kPixelsPerModule, kPointSize};
    QPointer<SettingsStore> m_settings;
    QPointer<live::EventSession> m_session;
    ProfilesCalls *m_api = nullptr;
    std::optional<DJProfileEntry> m_activeProfile;
    bool m_pinRevealed = false;
    QString m_saveError;
    QString m_confirmation;
    quint64 m_confirmationNumber = 0;
    QImage m_savingImage;
    live::SchedulerChoice m_scheduler;
    quint64 m_profileGeneration = 0;
};

} // namespace jukora::profiles
