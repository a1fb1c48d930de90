#pragma once

// The events screen's QR sheet: one event's guest link as a QR code, which
// the DJ copies, saves as PNG or takes on to the poster designer's sheet.
// The screen makes one and hands it the link of an event.

#include "model/SavedEvent.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace jukora::events {

class EventQRCode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The events screen makes its QR sheet.")
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The QR sheet gave way to the poster designer's sheet.
    Q_PROPERTY(bool printShown READ printShown WRITE setPrintShown NOTIFY printShownChanged)
    Q_PROPERTY(QString eventId READ eventId NOTIFY changed) // the event shown; its poster is made of it
    Q_PROPERTY(QString eventName READ eventName NOTIFY changed)
    Q_PROPERTY(QString fileName READ suggestedFileName NOTIFY changed) // the name a save proposes
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY changed) // the code as a data URL; empty: none
    Q_PROPERTY(QString error READ error NOTIFY changed)             // why the last save failed
    // Where the last save of the QR code wrote; empty after a failure or for another event.
    Q_PROPERTY(QString saved READ saved NOTIFY changed)

public:
    // `linkOf` gives an event's guest link as it is now.
    explicit EventQRCode(std::function<QString(const SavedEvent &)> linkOf, QObject *parent = nullptr);

    // Opens the sheet for `event`, with its code made anew and no save told.
    void show(const SavedEvent &event);
    // The same for the event shown, leaving the sheet as it is.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void close() { setShown(false); }
    // The QR sheet gives way to the poster designer's sheet.
    Q_INVOKABLE void openPrintDesigner();
    // Writes the code as PNG; false with the reason in error.
    bool save(const QString &path);
    // The same to the file the save dialog chose (a name without a suffix gets ".png").
    Q_INVOKABLE bool saveTo(const QUrl &file);

    bool shown() const { return m_shown; }
    void setShown(bool value);
    bool printShown() const { return m_printShown; }
    void setPrintShown(bool value);
    const std::optional<SavedEvent> &event() const { return m_event; }
    const QImage &image() const { return m_image; }
    QString eventId() const { return m_event ? m_event->id : QString(); }
    QString eventName() const { return m_event ? m_event->eventName : QString(); }
    // ui::proposedSaveName with the event's name and start day.
    QString suggestedFileName() const;
    QString link() const { return m_event ? m_linkOf(*m_event) : QString(); }
    QString imageSource() const;
    const QString &error() const { return m_error; }
    const QString &saved() const { return m_saved; }

Q_SIGNALS:
    void shownChanged();
    void printShownChanged();
    // The event, its code or the last save's outcome changed.
    void changed();

private:
    void setOutcome(const QString &saved, const QString &error);

    std::function<QString(const SavedEvent &)> m_linkOf;
    bool m_shown = false;
    bool m_printShown = false;
    std::optional<SavedEvent> m_event;
    QImage m_image;
    QString m_error;
    QString m_saved;
};

} // namespace jukora::events
