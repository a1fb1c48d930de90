#pragma once

// The events screen's create, copy and save: the work the DJ started goes on when
// the screen goes away, so it belongs to an object that lives as long as the
// session. The screen captures its form into one value when the DJ presses the
// button and shows the outcome while it still shows the same sheet.

#include "events/EventManagementCalls.h"

#include "live/EventRoster.h"
#include "live/EventSession.h"

#include "model/DJProfile.h"
#include "model/EventPreferences.h"
#include "model/SavedEvent.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::live {
class DeckHandOff;
}

namespace jukora::events {

// The new-event sheet as it was when Create was pressed.
struct EventCreateInput {
    DJProfileEntry profile;
    // Everything but the image addresses, which the uploads fill in.
    EventPreferences preferences;
    QByteArray bannerData;
    QByteArray logoData;
    // The new event becomes the active one (the one live so far goes
    // offline); false: it is made offline and the active event stays.
    bool switchTo = true;
};

// The edit form as it was when Save was pressed.
struct EventSaveInput {
    SavedEvent edited; // the event as the form opened it
    // The form's values, with the image addresses the event had.
    EventPreferences preferences;
    QByteArray bannerData; // a new banner to upload first; empty: keep
    QByteArray logoData;
    // The chosen profile's logo, taken when no new logo was picked.
    std::optional<QString> profileLogoUrl;
};

// How a create or save ended.
struct EventActionOutcome {
    bool done = false;
    QString eventId;      // the event created or saved
    QString error;        // what stopped it (done is false)
    QStringList warnings; // what failed on the way of a finished save
    // A create that switched to its event: the offline call of the event
    // active before, and the new one's online call (or superseded).
    std::optional<live::EventSwitchOutcome> switched;
};

// The application makes one for the session and hands it to every showing of
// the screen.
class EventActions final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the session's event actions.")
public:
    // `session`, `roster`, `deck` and `settings` outlive the object.
    EventActions(live::EventSession &session, live::EventRoster &roster, live::DeckHandOff &deck,
                 SettingsStore &settings, QObject *parent = nullptr);

    // The calls go to `api`, the screen's, which must outlive the action.
    QCoro::Task<EventActionOutcome> createEvent(EventCreateInput input, EventManagementCalls *api);
    QCoro::Task<EventActionOutcome> saveEvent(EventSaveInput input, EventManagementCalls *api);
    // A new event on the service as a copy of `source` under `eventName`,
    // kept here and taken offline there: the active event stays as it is.
    // Done once the copy exists; a refused offline call is its warning.
    QCoro::Task<EventActionOutcome> copyEvent(SavedEvent source, QString eventName, EventManagementCalls *api);
    // The vote-only switch of a saved event: its stored preferences with the
    // new mode, here at once, then on the service. An event without stored
    // preferences takes the service's first, so nothing else of them changes
    // there; a refusal puts the stored mode back. Not done (without an error)
    // for an event that is not saved here.
    QCoro::Task<EventActionOutcome> setVoteOnly(QString eventId, bool on, EventManagementCalls *api);

    // A create or save is under way (the screen refuses another meanwhile).
    bool isRunning() const { return m_running > 0; }

Q_SIGNALS:
    void runningChanged();
    // A create or save ended; the saved events may have changed.
    void finished();
    // The vote-only switch wrote the saved events (its new mode, or the old
    // one back after a refusal).
    void savedEventsChanged();

private:
    // The new pictures of an event, uploaded one after the other: their
    // addresses, and what failed (as "Banner: …").
    struct UploadedPictures {
        std::optional<QString> bannerUrl;
        std::optional<QString> logoUrl;
        QStringList failures;
    };

    // `api` lives as long as the actions (handed in by the caller).
    static QCoro::Task<UploadedPictures> uploadPictures(EventManagementCalls &api, QString eventId, QByteArray banner,
                                                        QByteArray logo);
    void begin();
    void end();

    live::EventSession &m_session;
    live::EventRoster &m_roster; // the saved events
    live::DeckHandOff &m_deck;
    SettingsStore &m_settings;
    int m_running = 0;
};

} // namespace jukora::events
