#include "TestPreferences.h"

namespace jukora::test {

TestPreferences::TestPreferences()
{
    platform::PreferencesStore::setStandard(std::make_unique<platform::PreferencesStore>(filePath()));
}

TestPreferences::~TestPreferences()
{
    // The next user of standard() without a TestPreferences gets a fresh temp
    // store too, never the real file.
    platform::PreferencesStore::setStandard(nullptr);
}

QString TestPreferences::filePath() const
{
    return m_dir.filePath(QStringLiteral("Jukora.conf"));
}

void TestPreferences::reopen()
{
    platform::PreferencesStore::setStandard(nullptr);
    platform::PreferencesStore::setStandard(std::make_unique<platform::PreferencesStore>(filePath()));
}

} // namespace jukora::test
