#pragma once

// The small live objects a screen is handed, on fakes (LiveObjectsRig), and
// what a screen's layout receives as `store` when a test loads it.

#include "LiveFakes.h"

#include <QMetaProperty>
#include <QObject>
#include <QQmlPropertyMap>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace jukora::test {

// Hands `view` the objects of `store` (the central state, or a stand-in of
// it) that the view has a property for, as a screen's layout does.
inline void handOver(QObject &view, const QObject &store)
{
    const std::pair<const char *, const char *> names[] = {
        {"settings", "settingsStore"}, {"session", "session"},         {"eventSession", "session"},
        {"requests", "requests"},      {"messages", "messages"},       {"deck", "deck"},
        {"overlayFeed", "overlayFeed"}, {"navigation", "navigation"},  {"requestStore", "requestStore"},
        {"messageStore", "messageStore"}, {"djSoftware", "djManager"}, {"cdjLibrary", "cdjLibrary"},
    };
    for (const auto &[viewName, storeName] : names) {
        if (view.metaObject()->indexOfProperty(viewName) >= 0)
            EXPECT_TRUE(view.setProperty(viewName, store.property(storeName))) << viewName;
    }
}

struct ScreenRig : live::test::LiveObjectsRig {
    // The objects built so far under the names the central state gives them
    // (a layout reads `store.settingsStore`, `store.session`, …).
    QQmlPropertyMap *qmlStore()
    {
        if (!m_qmlStore)
            m_qmlStore = std::make_unique<QQmlPropertyMap>();
        const std::pair<const char *, QVariant> objects[] = {
            {"settingsStore", QVariant::fromValue(settings.get())},
            {"session", QVariant::fromValue(session.get())},
            {"requests", QVariant::fromValue(requests.get())},
            {"messages", QVariant::fromValue(messages.get())},
            {"deck", QVariant::fromValue(deck.get())},
            {"overlayFeed", QVariant::fromValue(overlayFeed.get())},
            {"navigation", QVariant::fromValue(navigation.get())},
            {"requestStore", QVariant::fromValue(requestStore.get())},
            {"messageStore", QVariant::fromValue(messageStore.get())},
            {"djManager", QVariant::fromValue(static_cast<live::DJSoftwareManagerApi *>(&dj))},
            {"cdjLibrary", QVariant::fromValue(static_cast<live::CDJLibraryManagerApi *>(&cdj))},
            {"overlayServer", QVariant::fromValue(static_cast<live::OverlayServerApi *>(&overlay))},
        };
        for (const auto &[name, object] : objects)
            m_qmlStore->insert(QString::fromLatin1(name), object);
        return m_qmlStore.get();
    }

    // Hands `view` the objects it has a property for, as its layout would:
    // settings, session (or eventSession), requests, messages, deck,
    // overlayFeed, navigation, requestStore, messageStore, djSoftware
    // (`djSoftware` when given, else the rig's fake) and cdjLibrary.
    void handTo(QObject &view, live::DJSoftwareManagerApi *djSoftware = nullptr)
    {
        const std::pair<const char *, QVariant> objects[] = {
            {"settings", QVariant::fromValue(settings.get())},
            {"session", QVariant::fromValue(session.get())},
            {"eventSession", QVariant::fromValue(session.get())},
            {"requests", QVariant::fromValue(requests.get())},
            {"messages", QVariant::fromValue(messages.get())},
            {"deck", QVariant::fromValue(deck.get())},
            {"overlayFeed", QVariant::fromValue(overlayFeed.get())},
            {"navigation", QVariant::fromValue(navigation.get())},
            {"requestStore", QVariant::fromValue(requestStore.get())},
            {"messageStore", QVariant::fromValue(messageStore.get())},
            {"djSoftware", QVariant::fromValue(djSoftware ? djSoftware : static_cast<live::DJSoftwareManagerApi *>(&dj))},
            {"cdjLibrary", QVariant::fromValue(static_cast<live::CDJLibraryManagerApi *>(&cdj))},
        };
        for (const auto &[name, object] : objects) {
            if (view.metaObject()->indexOfProperty(name) >= 0)
                EXPECT_TRUE(view.setProperty(name, object)) << name;
        }
    }

private:
    std::unique_ptr<QQmlPropertyMap> m_qmlStore;
};

} // namespace jukora::test
