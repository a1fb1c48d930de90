#include "TestPreferences.h"

namespace jukora::test {

TestPreferences::TestPreferences()
{
    platform::PreferencesStore::setStandard(std::make_unique<platform::PreferencesStore>(filePath()));
}

TestPreferences::~TestPreferences()
{
    // The next user of standard() opens the default file, which the test main
    // has moved into a temporary folder.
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
