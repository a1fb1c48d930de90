/*
 * Presents the guest link and its QR code by wrapping one GuestPageQRCode, which holds the
 * session, the settings, the link and the image; its signals are passed on as the card's own.
 * Copying sets a flag that a scheduled call clears. Saving takes two calls: beginSave() keeps the
 * image, then writeQRCodePNG() resolves the chosen file, writes it and reports the outcome in the
 * save message.
 */
#include "DashboardQRCard.h"

#include "ConsoleRules.h"
#include "platform/Clipboard.h"
#include "model/EventLinks.h"

#include "model/LocalizedString.h"
#include "platform/QRCodeImage.h"
#include "ui/SaveFile.h"

#include <QDebug>

namespace jukora::console {

DashboardQRCard::DashboardQRCard(QObject *parent)
    : QObject(parent)
{
    // One signal serves every property derived from the link or the event, the proposed file name
    // included.
    connect(&m_code, &live::GuestPageQRCode::linksChanged, this, &DashboardQRCard::linkChanged);
    // The image follows a change of the event's id, not every assignment of the event.
    connect(&m_code, &live::GuestPageQRCode::eventIdChanged, this, &DashboardQRCard::generateQRCode);
    connect(&m_code, &live::GuestPageQRCode::imageChanged, this, &DashboardQRCard::qrImageChanged);
}

DashboardQRCard::~DashboardQRCard() = default;

live::Scheduler &DashboardQRCard::scheduler()
{
    return m_scheduler.get();
}

void DashboardQRCard::setSession(live::EventSession *session)
{
    if (m_code.session() == session)
        return;
    m_code.setSession(session);
    Q_EMIT sessionChanged();
    generateQRCode();
}

void DashboardQRCard::setSettings(SettingsStore *settings)
{
    if (m_code.settings() == settings)
        return;
    m_code.setSettings(settings);
    Q_EMIT settingsChanged();
}

bool DashboardQRCard::hasEvent() const
{
    return m_code.hasEvent();
}

QString DashboardQRCard::guestPageURL() const
{
    return m_code.guestLink();
}

bool DashboardQRCard::linkIsURL() const
{
    return live::GuestPageQRCode::isWebAddress(guestPageURL());
}

bool DashboardQRCard::linkIsLoopback() const
{
    // The address check comes first, so text that is no web address never raises the loopback
    // warning.
    return linkIsURL() && isLoopbackLink(guestPageURL());
}

void DashboardQRCard::generateQRCode()
{
    m_code.regenerate();
}

void DashboardQRCard::copyLink()
{
    platform::copyTextToClipboard(guestPageURL());
    setCopied(true);
    // Every press starts its own reset; the first one due ends the copied look.
    QPointer<DashboardQRCard> self(this);
    // Pressed at 0 and 1500 ms, the look ends at 2000; the call due at 3500 finds the flag already
    // cleared and emits nothing. The guarded pointer turns a call that outlives the card into a
    // no-op.
    scheduler().schedule(kCopiedLifetime, [self] {
        if (self)
            self->setCopied(false);
    });
}

void DashboardQRCard::setCopied(bool value)
{
    if (m_copied == value)
        return;
    m_copied = value;
    Q_EMIT copiedChanged();
}

QString DashboardQRCard::proposedFileName() const
{
    if (!hasEvent())
        return QString();
    // Without a settings store the default settings stand in, so the name can still be built from
    // the event's name.
    return proposedFileName(m_code.eventName(), activeEventPreferences(settings() ? settings()->current() : AppSettings::defaults()).startsAt);
}

QString DashboardQRCard::proposedFileName(const QString &eventName, const std::optional<QString> &startsAt)
{
    return ui::proposedSaveName(ui::SavedThing::qrCode, eventName, ui::startDay(startsAt));
}

bool DashboardQRCard::beginSave()
{
    // This copy keeps its pixels when the shown code is regenerated later. A null image makes the
    // result false: there is nothing to save.
    m_savingImage = m_code.image();
    return !m_savingImage.isNull();
}

bool DashboardQRCard::writeQRCodePNG(const QUrl &file)
{
    // With no image kept from a press, as after a successful save, the code shown now is written
    // instead.
    const QImage image = m_savingImage.isNull() ? m_code.image() : m_savingImage;
    if (image.isNull())
        return false;
    const ui::SaveTarget target = ui::resolveSaveTarget(file, QUrl(), QStringLiteral("png"), proposedFileName());
    QString error = target.error;
    // An unresolved target stops here before any write is tried, and its own error is the one
    // reported.
    if (!target.ok() || !ui::writeSaveTarget(target.path, platform::pngBytes(image), &error)) {
        qWarning().noquote() << QStringLiteral("[DashboardQRCard] saving the QR code to %1 failed: %2")
                                    .arg(target.ok() ? target.path : file.toDisplayString(), error);
        // The code taken at the press stays for another try.
        setSaveMessage(localizedString(QStringLiteral("dashboard_qr_save_failed")).arg(error), true);
        return false;
    }
    // Dropping the kept image lets a later write without beginSave() use the current code.
    m_savingImage = QImage();
    setSaveMessage(ui::savedWhereText(target.path), false);
    return true;
}

void DashboardQRCard::setSaveMessage(const QString &text, bool failed)
{
    m_saveMessage = text;
    m_saveFailed = failed;
    // Text and flag are both set before the one signal they share, so a listener never sees new
    // text with the old flag.
    Q_EMIT saveMessageChanged();
}

} // namespace jukora::console

#include "moc_DashboardQRCard.cpp"
