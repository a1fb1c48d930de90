#include "ContentView.h"

#include "live/EventRoster.h"
#include "live/EventSession.h"
#include "webservice/APIClient.h"

// The root view wired to the application's sign-in session, web-service
// client and event session.

namespace jukora::app {

ContentViewServices ContentView::forStores(webservice::AuthStore &auth, live::EventSession &session,
                                           live::EventRoster &roster, webservice::APIClient &client)
{
    QPointer<webservice::AuthStore> authPtr(&auth);
    QPointer<live::EventSession> sessionPtr(&session);
    ContentViewServices services;
    services.authState = [authPtr] { return authPtr ? authPtr->state() : State::Unauthenticated; };
    services.fetchRole = [authPtr]() -> QCoro::Task<> {
        if (authPtr)
            co_await authPtr->fetchRole();
    };
    QPointer<webservice::APIClient> clientPtr(&client);
    services.fetchEvents = [clientPtr]() -> QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> {
        if (!clientPtr)
            co_return webservice::ApiResult<QList<DJOwnedEvent>>(QList<DJOwnedEvent>());
        co_return co_await clientPtr->fetchEvents();
    };
    services.connectToEvent = [sessionPtr]() -> QCoro::Task<> {
        if (sessionPtr)
            co_await sessionPtr->connectToEvent();
    };
    QPointer<live::EventRoster> rosterPtr(&roster);
    services.savedEvents = [rosterPtr] { return rosterPtr ? rosterPtr->savedEvents() : QList<SavedEvent>(); };
    services.mergeServiceList = [rosterPtr](const QList<DJOwnedEvent> &events) {
        if (rosterPtr)
            rosterPtr->mergeServiceList(events);
    };
    return services;
}

} // namespace jukora::app
