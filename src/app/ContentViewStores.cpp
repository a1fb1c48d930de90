#include "ContentView.h"

#include "live/AppStore.h"
#include "webservice/APIClient.h"

// The root view wired to the application's sign-in session, web-service
// client and central state.

namespace jukora::app {

ContentViewServices ContentView::forStores(webservice::AuthStore &auth, live::AppStore &store,
                                           webservice::APIClient &client)
{
    QPointer<webservice::AuthStore> authPtr(&auth);
    QPointer<live::AppStore> storePtr(&store);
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
    services.connectToEvent = [storePtr]() -> QCoro::Task<> {
        if (storePtr)
            co_await storePtr->connectToEvent();
    };
    return services;
}

} // namespace jukora::app
