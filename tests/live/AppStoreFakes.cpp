/*
 * Builds an AppStore over the rig's fakes and preferences, and finds the channel router among the
 * store's child objects.
 */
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
    // On a repeated call, the earlier store is destroyed before the settings store it was given is
    // replaced.
    store.reset();
    this->settings = std::make_unique<SettingsStore>(prefs());
    store = std::make_unique<AppStore>(AppStoreServices {api, tokens, notifier, dj, cdj, cdjLog, contests, ads, overlay,
                                                         prefs(), *this->settings, scheduler});
    return *store;
}

LiveChannelRouter &liveChannelOf(AppStore &store)
{
    // Only direct children are searched, whatever their object name.
    auto *router = store.findChild<LiveChannelRouter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!router)
        qFatal("the store made no live channel router");
    return *router;
}

} // namespace jukora::live::test
