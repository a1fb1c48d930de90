/*
 * Presents the active event to guests: it forwards links and the code image from m_code, looks up
 * the DJ profile whose PIN is shown, and copies, saves or prints the code. A changed event id runs
 * refreshQRScreen, which regenerates the code and starts a profile load; a generation counter lets
 * just the newest load store its result. Saving takes two steps, beginSave to keep the image and
 * saveQRCodeTo to write it. Saving and printing share one error text, while copying and saving
 * share one timed confirmation.
 */
#include "QRView.h"
#include "ui/HandedIn.h"

#include "ProfilesCalls.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include "model/EventLinks.h"
#include "platform/Clipboard.h"
#include "platform/QRCodeImage.h"
#include "model/LocalizedString.h"
#include "ui/SaveFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace jukora::profiles {

using webservice::ApiResult;

QRView::QRView(QObject *parent)
    : QObject(parent)
{
    connect(&m_code, &live::GuestPageQRCode::linksChanged, this, &QRView::linksChanged);
    // Only a change of the id, to or from no event included, makes the screen anew.
    connect(&m_code, &live::GuestPageQRCode::eventIdChanged, this, &QRView::refreshQRScreen);
    connect(&m_code, &live::GuestPageQRCode::imageChanged, this, &QRView::qrImageChanged);
}

QRView::~QRView() = default;

ProfilesCalls *QRView::api() const
{
    return ui::handedIn(m_api, this, "profilesCalls");
}

SettingsStore *QRView::settings() const
{
    return m_settings;
}

live::EventSession *QRView::session() const
{
    return m_session;
}

void QRView::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    // Stored before m_code gets it: if m_code reports a new event id during its own setter,
    // refreshQRScreen runs at once and must already read the new settings.
    m_settings = settings;
    m_code.setSettings(settings);
    Q_EMIT settingsChanged();
}

void QRView::setSession(live::EventSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    m_code.setSession(session);
    Q_EMIT sessionChanged();
}

QString QRView::eventName() const
{
    return m_code.eventName();
}

QString QRView::eventLink(QStringView prefix) const
{
    return m_code.eventLink(prefix);
}

bool QRView::guestLinkIsURL() const
{
    return live::GuestPageQRCode::isWebAddress(guestLink());
}

bool QRView::djLinkIsURL() const
{
    return live::GuestPageQRCode::isWebAddress(djLink());
}

QString QRView::qrImageSource() const
{
    return platform::pngDataUrl(qrImage());
}

void QRView::setPinRevealed(bool value)
{
    if (m_pinRevealed == value)
        return;
    m_pinRevealed = value;
    Q_EMIT profileChanged();
}

// Relies on showPinRow() for the check that a profile is loaded, so the dereferences below it need
// none. The hidden form has one bullet per character: "4711" becomes four bullets.
QString QRView::pinText() const
{
    if (!showPinRow())
        return QString();
    return m_pinRevealed ? m_activeProfile->djPin : QString(m_activeProfile->djPin.size(), QChar(0x2022));
}

QString QRView::proposedFileName() const
{
    const std::optional<QString> startsAt = m_settings ? activeEventPreferences(m_settings->current()).startsAt : std::nullopt;
    return ui::proposedSaveName(ui::SavedThing::qrCode, hasEvent() ? eventName() : QString(), ui::startDay(startsAt));
}

void QRView::refreshQRScreen()
{
    generateQRCode();
    loadActiveProfile();
}

void QRView::generateQRCode()
{
    m_code.regenerate();
}

void QRView::loadActiveProfile()
{
    // Counted up before the id is looked at, so that switching to an event without a profile also
    // outdates a load still under way.
    const quint64 generation = ++m_profileGeneration;
    const std::optional<qint64> profileId = m_settings ? activeEventPreferences(m_settings->current()).djProfileId
                                                    : std::nullopt;
    if (!profileId) {
        m_activeProfile.reset();
        m_pinRevealed = false;
        Q_EMIT profileChanged();
        return;
    }
    // The returned task is dropped on purpose of no one waiting: the coroutine runs on by itself
    // and reports through profileChanged.
    runProfileLoad(generation, *profileId);
}

QCoro::Task<> QRView::runProfileLoad(quint64 generation, qint64 profileId)
{
    // The screen can be destroyed while the reply is awaited. After the co_await, members may be
    // touched once self has been tested, which is why that test stands before the generation
    // comparison.
    QPointer<QRView> self(this);
    ProfilesCalls *calls = api();
    if (!calls)
        co_return; // no profile to show (logged)
    const ApiResult<QList<DJProfileEntry>> profiles = co_await calls->fetchProfiles();
    // Only the newest load decides: an older one may name the previous event's profile.
    if (!self || generation != m_profileGeneration)
        co_return;
    // Stays empty when the fetch fails or the list lacks the id; the old profile is then dropped
    // and the PIN row disappears.
    std::optional<DJProfileEntry> found;
    if (profiles) {
        for (const DJProfileEntry &p : *profiles) {
            if (p.id == profileId) {
                found = p;
                break;
            }
        }
    }
    // Compares with the old profile, so it must run before the assignment below. Reloading the
    // same PIN leaves it revealed; another PIN starts hidden, so showing one event's PIN never
    // uncovers the next one's.
    if (!found || !m_activeProfile || found->djPin != m_activeProfile->djPin)
        m_pinRevealed = false;
    m_activeProfile = found;
    Q_EMIT profileChanged();
}

void QRView::copyLink()
{
    // Without an event there is nothing to copy; the clipboard keeps what it holds.
    if (!hasEvent())
        return;
    platform::copyTextToClipboard(guestLink());
    showConfirmation(localizedString(QStringLiteral("qr_link_copied")));
}

void QRView::showConfirmation(const QString &text)
{
    m_confirmation = text;
    Q_EMIT confirmationChanged();
    // Each confirmation ends only itself; a newer one keeps showing.
    const quint64 number = ++m_confirmationNumber;
    QPointer<QRView> self(this);
    // With a copy at 0 s (number 1) and a save at 3 s (number 2), the first timer fires at 4 s,
    // sees number 2 and leaves the text; the second clears it at 7 s.
    m_scheduler.get().schedule(kConfirmationLifetime, [self, number] {
        if (!self || number != self->m_confirmationNumber)
            return;
        self->m_confirmation.clear();
        Q_EMIT self->confirmationChanged();
    });
}

bool QRView::beginSave()
{
    // Keeps its own image, so a code regenerated while the dialog is open does not change what
    // gets written. False means there is no code to save.
    m_savingImage = qrImage();
    return !m_savingImage.isNull();
}

void QRView::setSaveError(const QString &text)
{
    if (m_saveError == text)
        return;
    m_saveError = text;
    Q_EMIT saveErrorChanged();
}

bool QRView::saveQRCodeTo(const QUrl &file)
{
    const QImage image = m_savingImage.isNull() ? qrImage() : m_savingImage;
    if (image.isNull())
        return false;
    const ui::SaveTarget target = ui::resolveSaveTarget(file, QUrl(), QStringLiteral("png"), proposedFileName());
    QString error = target.error;
    // Writing is tried only for a usable target. The error then holds either the reason the target
    // was refused or the one the write reported.
    if (!target.ok() || !ui::writeSaveTarget(target.path, platform::pngBytes(image), &error)) {
        // The code taken at the press stays for another try.
        setSaveError(error);
        return false;
    }
    // Forgets the kept image after success; otherwise a later call without beginSave would write
    // this old code again.
    m_savingImage = QImage();
    setSaveError(QString());
    showConfirmation(ui::savedWhereText(target.path));
    return true;
}

void QRView::printQRCode()
{
    if (qrImage().isNull())
        return;
    // The print dialog is a widget: only an application with widgets can show it.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        setSaveError(QStringLiteral("printing needs the print dialog, which this program cannot show"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

bool QRView::printTo(QPrinter &printer)
{
    if (qrImage().isNull())
        return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        setSaveError(QStringLiteral("the printer could not be opened"));
        return false;
    }
    // 400 × 400 points in the printer's device pixels.
    const double side = kPrintPoints * printer.resolution() / 72.0;
    // Without smoothing the enlarged modules keep hard edges, which scanners need.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QImage image = qrImage();
    // Changes this copy only; the image on screen keeps its own ratio.
    image.setDevicePixelRatio(1.0);
    // One point is 1/72 inch, so at 600 dpi the side is 400 * 600 / 72, about 3333 device pixels.
    painter.drawImage(QRectF(0, 0, side, side), image);
    painter.end();
    setSaveError(QString());
    return true;
}

} // namespace jukora::profiles

#include "moc_QRView.cpp"
