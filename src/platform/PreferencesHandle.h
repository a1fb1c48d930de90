#pragma once

#include "platform/PreferencesStore.h"

namespace jukora::platform {

// The preferences store an object reads and writes: the one it was handed,
// or else the standard store as it is at each use. The application's shared
// objects live as long as the process and outlive any one standard store (a
// test's own, or one reopened), so they hold this and never a reference to
// the store they first saw.
class PreferencesHandle {
public:
    // The standard store of the moment, looked up at each use.
    PreferencesHandle() = default;
    static PreferencesHandle standard() { return {}; }
    // Always this store; it must outlive every use.
    PreferencesHandle(PreferencesStore &store) // NOLINT(google-explicit-constructor): a store stands for itself
        : m_store(&store)
    {
    }

    PreferencesStore &get() const { return m_store ? *m_store : PreferencesStore::standard(); }
    PreferencesStore &operator*() const { return get(); }
    PreferencesStore *operator->() const { return &get(); }

private:
    PreferencesStore *m_store = nullptr; // null: the standard store
};

} // namespace jukora::platform
