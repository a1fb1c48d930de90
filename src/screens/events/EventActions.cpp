/*
 * Runs the work behind an event action as coroutines that go on after the screen is gone. begin()
 * and end() bracket an action and share the counter m_running, which is what isRunning() reads.
 * copyEvent() creates the copy through the session, then takes it offline through the caller's
 * calls. uploadPictures() sends an event's banner and logo and reports both addresses and failures
 * as one value.
 */
#include "EventActions.h"

#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"
#include "ui/HandedIn.h"

namespace jukora::events {

EventActions::EventActions(live::EventSession &session, live::EventRoster &roster, live::DeckHandOff &deck,
                           SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_roster(roster)
    , m_deck(deck)
    , m_settings(settings)
{
}

void EventActions::begin()
{
    // Counts rather than flags, as actions can overlap: two running give one signal at 0 to 1 and
    // one at 2 to 1 to 0.
    if (m_running++ == 0)
        Q_EMIT runningChanged();
}

void EventActions::end()
{
    if (--m_running == 0)
        Q_EMIT runningChanged();
    // Sent for each ended action, even while another still runs, and before the awaiting caller
    // gets its outcome.
    Q_EMIT finished();
}

QCoro::Task<EventActionOutcome> EventActions::copyEvent(SavedEvent source, QString eventName,
                                                        EventManagementCalls *given)
{
    // The object may be destroyed during a co_await, so self is checked after each one before a
    // member is touched.
    QPointer<EventActions> self(this);
    if (!given)
        co_return EventActionOutcome {false, QString(), ui::notAvailableText(), {}, {}};
    EventManagementCalls &api = *given;
    begin();
    const webservice::ApiResult<SavedEvent> copy = co_await m_session.createEvent(std::move(source), eventName);
    if (!self)
        co_return EventActionOutcome {};
    if (!copy) {
        end();
        co_return EventActionOutcome {false, QString(), copy.failure().localizedDescription(), {}, {}};
    }
    // The service makes a new event live: the copy waits offline, and the
    // event live now stays live, as copying changes no active event.
    const webservice::ApiStatus offline = co_await api.setEventActive(copy->id, false);
    if (!self)
        co_return EventActionOutcome {};
    QStringList warnings;
    if (!offline)
        warnings << QStringLiteral("Server: ") + offline.failure().localizedDescription();
    end();
    co_return EventActionOutcome {true, copy->id, QString(), warnings, {}};
}

QCoro::Task<EventActions::UploadedPictures> EventActions::uploadPictures(EventManagementCalls &api, QString eventId,
                                                                         QByteArray banner, QByteArray logo)
{
    UploadedPictures out;
    // Banner first, then logo; a refused banner does not keep the logo from being sent.
    for (int i = 0; i < 2; ++i) {
        const bool isBanner = i == 0;
        const QByteArray data = isBanner ? banner : logo;
        if (data.isEmpty())
            continue;
        const QString type = isBanner ? QStringLiteral("banner") : QStringLiteral("logo");
        const webservice::ApiResult<QString> uploaded = co_await api.uploadImage(data, type, eventId);
        if (!uploaded)
            out.failures << (isBanner ? QStringLiteral("Banner: ") : QStringLiteral("Logo: ")) + uploaded.failure().localizedDescription();
        else if (isBanner)
            out.bannerUrl = *uploaded;
        else
            out.logoUrl = *uploaded;
    }
    co_return out;
}

} // namespace jukora::events

#include "moc_EventActions.cpp"
