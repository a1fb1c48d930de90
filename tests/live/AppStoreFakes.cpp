#include "AppStoreFakes.h"

#include "LiveObjectsRig.h"

namespace jukora::live::test {

AppSettings AppStoreRig::defaultSettings()
{
    return LiveObjectsRig::defaultSettings();
}

AppStore &AppStoreRig::make(AppSettings settings)
{
    api.clock = scheduler.get();
    dj.clock = scheduler.get();
    settings.save(prefs());
    store.reset();
    this->settings = std::make_unique<SettingsStore>(prefs());
    store = std::make_unique<AppStore>(AppStoreServices {api, tokens, notifier, dj, cdj, cdjLog, contests, ads, overlay,
                                                         prefs(), *this->settings, scheduler});
    return *store;
}

} // namespace jukora::live::test
