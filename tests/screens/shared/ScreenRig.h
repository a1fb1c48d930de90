#pragma once

// The small live objects a screen is handed, on fakes (LiveObjectsRig, which
// also hands them to views and layouts), and the hand-over from a whole store.

#include "LiveObjectsRig.h"

#include <QObject>

#include <gtest/gtest.h>

#include <utility>

namespace jukora::test {

using ScreenRig = live::test::LiveObjectsRig;

// Hands `view` the objects of `store` (the central state, or a stand-in of
// it) that the view has a property for, as a screen's layout does.
inline void handOver(QObject &view, const QObject &store)
{
    const std::pair<const char *, const char *> names[] = {
        {"settings", "settingsStore"}, {"session", "session"},         {"eventSession", "session"},
        {"requests", "requests"},      {"messages", "messages"},       {"deck", "deck"},
        {"overlayFeed", "overlayFeed"}, {"navigation", "navigation"},  {"requestStore", "requestStore"},
        {"messageStore", "messageStore"}, {"webSocket", "webSocket"},  {"djSoftware", "djManager"},
        {"cdjLibrary", "cdjLibrary"},
    };
    for (const auto &[viewName, storeName] : names) {
        if (view.metaObject()->indexOfProperty(viewName) >= 0) {
            EXPECT_TRUE(view.setProperty(viewName, store.property(storeName))) << viewName;
        }
    }
}

} // namespace jukora::test
