#pragma once

// The events screen's copy sheet: a saved event to copy and the name the copy
// gets. The screen makes one; its confirmCopy sends the copy.

#include "model/SavedEvent.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::events {

class EventCopyForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The events screen makes its copy sheet.")
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString eventName READ eventName WRITE setEventName NOTIFY changed) // the copy's
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY changed)                  // the copied event's

public:
    using QObject::QObject;

    // Opens the sheet for `source`, the copy named after it.
    void begin(const SavedEvent &source);
    const std::optional<SavedEvent> &source() const { return m_source; }

    bool shown() const { return m_shown; }
    void setShown(bool value);
    const QString &eventName() const { return m_eventName; }
    void setEventName(const QString &value);
    QString sourceName() const { return m_source ? m_source->eventName : QString(); }

Q_SIGNALS:
    void shownChanged();
    void changed();

private:
    bool m_shown = false;
    std::optional<SavedEvent> m_source;
    QString m_eventName;
};

} // namespace jukora::events
