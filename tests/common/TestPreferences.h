#pragma once

#include "platform/PreferencesStore.h"

#include <QTemporaryDir>

namespace jukora::test {

// Points the standard preferences store at a fresh file for the life of the
// object, so tests never read or write the user's real settings.
class TestPreferences {
public:
    TestPreferences();
    ~TestPreferences();

    platform::PreferencesStore &store() { return platform::PreferencesStore::standard(); }
    QString filePath() const;
    // Drops the store object and opens the same file again (a restart).
    void reopen();

private:
    QTemporaryDir m_dir;
};

} // namespace jukora::test
