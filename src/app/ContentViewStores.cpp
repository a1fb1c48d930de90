#include "ContentView.h"

#include "live/EventRoster.h"
#include "live/EventSession.h"

// The root view wired to the application's sign-in session, event session
// and the DJ's events.

namespace jukora::app {

ContentViewServices ContentView::forStores(webservice::AuthStore &auth, live::EventSession &session,
                                           live::EventRoster &roster)
{
    QPointer<webservice::AuthStore> authPtr(&auth);
    QPointer<live::EventSession> sessionPtr(&session);
    ContentViewServices services;
    services.authState = [authPtr] { return authPtr ? authPtr->state() : State::Unauthenticated; };
    services.fetchRole = [authPtr]() -> QCoro::Task<> {
        if (authPtr)
            co_await authPtr->fetchRole();
    };
    QPointer<live::EventRoster> rosterPtr(&roster);
    // Through the roster: what the list says is live is noted, so an event
    // live beside the one chosen is named and its guests announced.
    services.fetchEvents = [rosterPtr]() -> QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> {
        if (!rosterPtr)
            co_return webservice::ApiResult<QList<DJOwnedEvent>>(QList<DJOwnedEvent>());
        co_return co_await rosterPtr->readServiceList();
    };
    services.connectToEvent = [sessionPtr]() -> QCoro::Task<> {
        if (sessionPtr)
            co_await sessionPtr->connectToEvent();
    };
    services.savedEvents = [rosterPtr] { return rosterPtr ? rosterPtr->savedEvents() : QList<SavedEvent>(); };
    services.mergeServiceList = [rosterPtr](const QList<DJOwnedEvent> &events) {
        if (rosterPtr)
            rosterPtr->mergeServiceList(events);
    };
    return services;
}

} // namespace jukora::app
