#pragma once

// What an action captures when it starts, checked again after every await.
//
//   const EventTicket ticket(settingsStore);   // the event the DJ acted on
//   const auto reply = co_await api.doSomething(ticket.eventId, form);
//   if (!ticket.stillActive())
//       co_return;                             // nothing more for that event
//
//   const auto sheet = m_sheetGeneration.current();  // the sheet as it is now
//   co_await ...;
//   if (!m_sheetGeneration.isCurrent(sheet))
//       co_return;                             // closed, reopened or switched
//
// docs/ARCHITECTURE.md, "Actions and late replies", has the rule.

#include <QPointer>
#include <QString>

namespace jukora {
class SettingsStore;
}

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::live {

// The active event when an action began, asked of the settings record.
// `stillActive()` is false once the settings store is gone or the DJ switched
// to another event (or to none).
class EventTicket {
public:
    // The event active now.
    explicit EventTicket(const SettingsStore &settings);
    // A given event (one the action was started for).
    EventTicket(const SettingsStore &settings, QString eventId);

    bool stillActive() const;
    const QString &eventId() const { return m_eventId; }

private:
    QPointer<const QObject> m_settings; // a SettingsStore
    QString m_eventId;
};

// An action on a list (delete, ban, decline) names the event the list is of,
// `EventTicket(settings, listEventId)`, and goes ahead only while the ticket
// is still active: right after a switch the screen still shows the previous
// event's list until the new one's arrives. Refused, the screen shows this
// line and sends nothing.
QString listOfAnotherEventText();
// The same in the language of the settings in `store`.
QString listOfAnotherEventText(platform::PreferencesStore &store);

// The event a list is of: the event it is labelled with, or the active one
// for a list that names none (filled before any event's list came).
QString listEventOf(const SettingsStore &settings, const QString &listLabel);

// A whole list from the service (requests or messages; pushed, loaded or
// reloaded) is of the event the service sent it for: the event its live
// channel had joined, or the event its load asked for, never whichever is
// active when it lands. It is stored, taken as seen and shown only while
// that event is the active one; every path that stores a list asks this
// first and drops the list otherwise.
bool isListOfActiveEvent(const SettingsStore &settings, const QString &listEventId);

// A counter per sheet, selection or card: bump it whenever what the DJ sees is
// closed, reopened or switched; a late reply applies only while the value it
// captured is still current.
class ReplyGeneration {
public:
    using Value = quint64;
    Value current() const { return m_value; }
    Value bump() { return ++m_value; }
    bool isCurrent(Value captured) const { return captured == m_value; }

private:
    Value m_value = 0;
};

} // namespace jukora::live
