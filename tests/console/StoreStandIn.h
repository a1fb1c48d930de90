#pragma once

// What a screen's layout receives as `store` in a view test: only the small
// objects the test hands it, under the names the application's store gives
// them (`settingsStore`, `requests`, `session`, …). The layout hands them on
// to its view classes as it does in the application.

#include <QObject>
#include <QQmlPropertyMap>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>

namespace jukora::test {

inline std::unique_ptr<QQmlPropertyMap> storeStandIn(std::initializer_list<std::pair<QString, QObject *>> objects)
{
    auto store = std::make_unique<QQmlPropertyMap>();
    for (const auto &[name, object] : objects)
        store->insert(name, QVariant::fromValue(object));
    return store;
}

} // namespace jukora::test
