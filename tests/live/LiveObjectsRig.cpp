/*
 * Builds the live objects of a test over the rig's fakes or over what the test gave, and takes
 * them down again. The constructor only decides which collaborators the references name; the
 * objects exist from make() until drop(), and make() may be called again for a fresh set. They are
 * created in order of dependence, the later ones being handed references to earlier ones.
 * liveObjects() is the one list of names that both layoutObjects() and handTo() draw from.
 */
#include "LiveObjectsRig.h"

#include "live/DeckHandOff.h"
#include "live/EventRoster.h"
#include "live/EventSession.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/NavigationState.h"
#include "live/OverlayFeed.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"
#include "live/WebSocketManager.h"

#include "model/SettingsStore.h"

#include <QQmlPropertyMap>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>

namespace jukora::live::test {

LiveObjectsRig::LiveObjectsRig()
    : LiveObjectsRig(Given {})
{
}

// Members are initialised in the order the header declares them, so m_given and the rig's own
// fakes must stay declared above these references. The initialisers read m_given, as the parameter
// has been moved from.
LiveObjectsRig::LiveObjectsRig(Given given)
    : m_given(std::move(given))
    , preferences(m_given.preferences ? *m_given.preferences : m_ownPreferences.emplace())
    , api(m_given.api ? *m_given.api : m_ownApi)
    , dj(m_given.dj ? *m_given.dj : m_ownDj)
{
}

LiveObjectsRig::~LiveObjectsRig()
{
    drop();
}

AppSettings LiveObjectsRig::defaultSettings()
{
    AppSettings settings;
    settings.activeEventId = QStringLiteral("evt1");
    settings.djName = QStringLiteral("DJ Test");
    settings.djPin = QStringLiteral("4321");
    return settings;
}

// Resetting an empty pointer does nothing, so this may run before make() or twice. settings stays,
// so the store can still be read afterwards.
void LiveObjectsRig::drop()
{
    navigation.reset();
    deck.reset();
    messages.reset();
    requests.reset();
    overlayFeed.reset();
    roster.reset();
    session.reset();
    webSocket.reset();
    messageStore.reset();
    requestStore.reset();
}

void LiveObjectsRig::make(AppSettings record)
{
    // The fakes get the manual scheduler even when the test gives the objects another clock.
    api.clock = scheduler.get();
    dj.clock = scheduler.get();
    // The old objects were handed *settings, so they have to go before the store is replaced
    // below.
    drop();
    if (m_given.settings) {
        // The test owns this store; the empty deleter keeps the shared pointer from destroying it.
        settings = std::shared_ptr<SettingsStore>(m_given.settings, [](SettingsStore *) {});
        settings->update([&record](AppSettings &s) { s = record; });
    } else {
        settings.reset();
        // Saved before the store is made, which reads the preferences as they are at that moment.
        record.save(prefs());
        settings = std::make_shared<SettingsStore>(prefs());
    }
    EventServiceApi &events = m_given.events ? *m_given.events : static_cast<EventServiceApi &>(api);
    webservice::TokenSource &bearer = m_given.tokens ? *m_given.tokens : static_cast<webservice::TokenSource &>(tokens);
    // Objects that are handed *clock may use it after this local is gone; the rig keeps it alive
    // through m_given.clock or scheduler.
    const std::shared_ptr<Scheduler> clock = m_given.clock ? m_given.clock : std::shared_ptr<Scheduler>(scheduler);
    DJSoftwareManagerApi &djSoftware = m_given.djSoftware ? *m_given.djSoftware : static_cast<DJSoftwareManagerApi &>(dj);
    CDJLibraryManagerApi &cdjLibrary = m_given.cdjLibrary ? *m_given.cdjLibrary : static_cast<CDJLibraryManagerApi &>(cdj);
    requestStore = std::make_unique<RequestStore>();
    messageStore = std::make_unique<MessageStore>(prefs());
    webSocket = std::make_unique<WebSocketManager>(clock);
    session = std::make_unique<EventSession>(
        EventSessionParts {events, bearer, *settings, *requestStore, *messageStore, *webSocket, *clock});
    roster = std::make_unique<EventRoster>(EventRosterParts {events, *settings, *session, *clock});
    overlayFeed = std::make_unique<OverlayFeed>(OverlayFeedParts {overlay, *settings, *session, *messageStore});
    requests = std::make_unique<RequestDesk>(
        RequestDeskParts {events, djSoftware, *settings, *requestStore, *session, *overlayFeed, *clock});
    messages = std::make_unique<MessageDesk>(events, *settings, *messageStore, *clock, session->messageLists());
    deck = std::make_unique<DeckHandOff>(DeckHandOffParts {events, djSoftware, cdjLibrary, cdjLog, *settings, *session, *overlayFeed,
                                                           *requests, *requestStore, *messageStore});
    navigation = std::make_unique<NavigationState>();
}

// Repeats the choice made in make(), so the two must change together; otherwise a view would get
// another manager than the objects call.
DJSoftwareManagerApi *LiveObjectsRig::djSoftwareManager()
{
    return m_given.djSoftware ? m_given.djSoftware : static_cast<DJSoftwareManagerApi *>(&dj);
}

CDJLibraryManagerApi *LiveObjectsRig::cdjLibraryManager()
{
    return m_given.cdjLibrary ? m_given.cdjLibrary : static_cast<CDJLibraryManagerApi *>(&cdj);
}

// The pointers are null before make() and dangle after the next make() or drop(), so a list or map
// built from them has to be fetched again.
QList<std::pair<QString, QVariant>> LiveObjectsRig::liveObjects()
{
    return {
        {QStringLiteral("settings"), QVariant::fromValue(settings.get())},
        {QStringLiteral("session"), QVariant::fromValue(session.get())},
        {QStringLiteral("roster"), QVariant::fromValue(roster.get())},
        {QStringLiteral("requests"), QVariant::fromValue(requests.get())},
        {QStringLiteral("messages"), QVariant::fromValue(messages.get())},
        {QStringLiteral("deck"), QVariant::fromValue(deck.get())},
        {QStringLiteral("overlayFeed"), QVariant::fromValue(overlayFeed.get())},
        {QStringLiteral("navigation"), QVariant::fromValue(navigation.get())},
        {QStringLiteral("requestStore"), QVariant::fromValue(requestStore.get())},
        {QStringLiteral("messageStore"), QVariant::fromValue(messageStore.get())},
        {QStringLiteral("webSocket"), QVariant::fromValue(webSocket.get())},
        {QStringLiteral("djManager"), QVariant::fromValue(djSoftwareManager())},
    };
}

QVariantMap LiveObjectsRig::layoutObjects(std::initializer_list<const char *> names, QVariantMap more)
{
    const QList<std::pair<QString, QVariant>> objects = liveObjects();
    for (const char *name : names) {
        const auto found = std::find_if(objects.cbegin(), objects.cend(),
                                        [name](const auto &object) { return object.first == QLatin1String(name); });
        // Records the failure and goes on, so one run reports each unknown name.
        if (found == objects.cend()) {
            ADD_FAILURE() << "no live object named " << name;
            continue;
        }
        more.insert(found->first, found->second);
    }
    return more;
}

void LiveObjectsRig::handTo(QObject &view, DJSoftwareManagerApi *djSoftware)
{
    const auto give = [&view](const QString &key, const QVariant &object) {
        const QByteArray name = key.toLatin1();
        // setProperty() would add a dynamic property for an undeclared name and return false, so
        // names the view lacks are skipped first.
        if (view.metaObject()->indexOfProperty(name.constData()) >= 0) {
            EXPECT_TRUE(view.setProperty(name.constData(), object)) << name.constData();
        }
    };
    for (const auto &[key, object] : liveObjects()) {
        if (key == QLatin1String("djManager")) {
            // A view names the DJ programs' manager djSoftware.
            give(QStringLiteral("djSoftware"), djSoftware ? QVariant::fromValue(djSoftware) : object);
            continue;
        }
        give(key, object);
        if (key == QLatin1String("session"))
            give(QStringLiteral("eventSession"), object);
    }
    give(QStringLiteral("cdjLibrary"), QVariant::fromValue(cdjLibraryManager()));
}

} // namespace jukora::live::test
