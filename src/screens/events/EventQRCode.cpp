/*
 * Keeps one event together with its QR image and the outcome of the last save, and notifies the
 * sheet bound to them. Showing an event stores it, clears the old outcome and makes the image;
 * copying, naming and saving then work from that stored state. A save chosen in the dialog is
 * first resolved to a path, then written as PNG, and either result passes through one setter.
 */
#include "EventQRCode.h"

#include "platform/Clipboard.h"
#include "platform/QRCodeImage.h"
#include "ui/AssignNotifying.h"
#include "ui/SaveFile.h"

#include <utility>

namespace jukora::events {

EventQRCode::EventQRCode(std::function<QString(const SavedEvent &)> linkOf, QObject *parent)
    : QObject(parent)
    , m_linkOf(std::move(linkOf))
{
}

void EventQRCode::show(const SavedEvent &event)
{
    m_event = event;
    m_saved.clear();
    m_error.clear();
    // Without a link there is no code to make: the last one stays.
    const QImage image = platform::makeQRCodeImage(m_linkOf(event), 10, 4);
    if (!image.isNull())
        m_image = image;
    Q_EMIT changed();
    setShown(true);
}

void EventQRCode::refresh()
{
    if (!m_event)
        return;
    // show() ends by opening the sheet, so the earlier state is kept here and put back afterwards;
    // otherwise refreshing a closed sheet would open it. The argument refers to m_event itself, so
    // show() must not reset m_event before it has read the event.
    const bool wasShown = m_shown;
    show(*m_event);
    setShown(wasShown);
}

void EventQRCode::copyLink()
{
    if (m_event)
        platform::copyTextToClipboard(link());
}

void EventQRCode::openPrintDesigner()
{
    setShown(false);
    setPrintShown(true);
}

QString EventQRCode::suggestedFileName() const
{
    if (!m_event)
        return ui::proposedSaveName(ui::SavedThing::qrCode, QString());
    return ui::proposedSaveName(ui::SavedThing::qrCode, m_event->eventName,
                                ui::startDay(m_event->effectivePreferences().startsAt));
}

QString EventQRCode::imageSource() const
{
    return platform::pngDataUrl(m_image);
}

bool EventQRCode::save(const QString &path)
{
    if (m_image.isNull() || !m_event)
        return false;
    QString error;
    if (!ui::writeSaveTarget(path, platform::pngBytes(m_image), &error)) {
        setOutcome(QString(), error);
        return false;
    }
    setOutcome(ui::savedWhereText(path), QString());
    return true;
}

bool EventQRCode::saveTo(const QUrl &file)
{
    // Resolving can fail before anything is written; that error is reported just like a failed
    // write.
    const ui::SaveTarget target = ui::resolveSaveTarget(file, QUrl(), QStringLiteral("png"), suggestedFileName());
    if (!target.ok()) {
        setOutcome(QString(), target.error);
        return false;
    }
    return save(target.path);
}

// Sets both texts together, so a success clears the old error and a failure clears the old path
// text.
void EventQRCode::setOutcome(const QString &saved, const QString &error)
{
    m_saved = saved;
    m_error = error;
    Q_EMIT changed();
}

void EventQRCode::setShown(bool value)
{
    ui::assignNotifying(this, m_shown, value, &EventQRCode::shownChanged);
}

void EventQRCode::setPrintShown(bool value)
{
    ui::assignNotifying(this, m_printShown, value, &EventQRCode::printShownChanged);
}

} // namespace jukora::events

#include "moc_EventQRCode.cpp"
