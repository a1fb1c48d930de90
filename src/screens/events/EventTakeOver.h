#pragma once

// The events screen's take-over question: Create, or another event's go
// online, was pressed while an event is live. It names the live event and its
// guests online and keeps what was pressed until the DJ answers; the screen
// makes one and acts on the answer.

#include "events/EventActions.h"

#include "model/SavedEvent.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::events {

class EventTakeOver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The events screen makes its take-over question.")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The question is about a new event (it may be created offline), not about taking a listed one online.
    Q_PROPERTY(bool creates READ creates NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    using QObject::QObject;

    // Asks about the new-event sheet's values, or about taking `event`
    // online, while `liveName` is live with `liveGuests` guests online.
    void askCreate(const EventCreateInput &input, const QString &liveName, qint64 liveGuests);
    void askOnline(const SavedEvent &event, const QString &liveName, qint64 liveGuests);
    // The answer: what the question held, and the question closes; nothing
    // when it held no such thing.
    std::optional<EventCreateInput> takeCreate();
    std::optional<SavedEvent> takeOnline();
    // Back: the question closes and nothing happens.
    Q_INVOKABLE void cancel();

    bool shown() const { return m_create.has_value() || m_online.has_value(); }
    bool creates() const { return m_create.has_value(); }
    QString title() const;
    QString message() const;

Q_SIGNALS:
    void changed();

private:
    void ask(const QString &liveName, qint64 liveGuests);

    std::optional<EventCreateInput> m_create;
    std::optional<SavedEvent> m_online;
    QString m_liveName;
    qint64 m_liveGuests = 0;
};

} // namespace jukora::events
