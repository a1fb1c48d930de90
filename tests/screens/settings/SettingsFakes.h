#pragma once

// A DJ software manager that answers the settings screen's checks as a test
// says, and a rig that builds the settings screen on an AppStore of fakes.

#include "AppStoreFakes.h"

#include "settings/HelpActions.h"
#include "settings/SettingsView.h"

#include "matching/StreamingSecrets.h"
#include "platform/SecretBackend.h"
#include "webservice/ServerTarget.h"

namespace jukora::settings::test {

using namespace jukora::live::test;
using live::BridgeStatus;
using live::RekordboxAccessOutcome;
using live::DJSoftwareManagerApi;
using live::AppStore;
using live::AppStoreServices;

class SettingsDJManager : public FakeDJManager {
public:
    bool available = true;
    BridgeStatus rekordbox;
    BridgeStatus serato;
    std::optional<QString> playlist;
    bool found = false;
    std::optional<QString> masterDb;
    std::optional<QString> appSupport;
    RekordboxAccessOutcome rekordboxAnswer;
    QStringList rekordboxChecks;   // "<db>|<app support>"
    QStringList virtualDJChecks;   // the folders asked for
    RekordboxAccessOutcome keyAnswer;
    QStringList keyChecks;         // "<db>|<key>"
    QStringList usedKeys;          // keys handed to the reader after a save

    bool bridgesAvailable() const override { return available; }
    BridgeStatus rekordboxBridgeStatus() const override { return rekordbox; }
    BridgeStatus seratoBridgeStatus() const override { return serato; }
    std::optional<QString> playlistStatus() const override { return playlist; }
    bool playlistFound() const override { return found; }
    std::optional<QString> findMasterDatabase() const override { return masterDb; }
    std::optional<QString> findAppSupportPath() const override { return appSupport; }
    QCoro::Task<RekordboxAccessOutcome> validateRekordboxAccess(QString db, QString support) override
    {
        rekordboxChecks << db + QLatin1Char('|') + support;
        co_return rekordboxAnswer;
    }
    QCoro::Task<RekordboxAccessOutcome> checkRekordboxKey(QString db, QString key) override
    {
        keyChecks << db + QLatin1Char('|') + key;
        co_return keyAnswer;
    }
    QCoro::Task<> useRekordboxKey(QString key) override
    {
        usedKeys << key;
        co_return;
    }
    QCoro::Task<bool> isVirtualDJAvailable(QString basePath) override
    {
        virtualDJChecks << basePath;
        return DJSoftwareManagerApi::isVirtualDJAvailable(basePath);
    }
};

class FakeHelp : public HelpActions {
public:
    QStringList calls;
    bool demo = false;
    void restartGuide() override { calls << QStringLiteral("restartGuide"); }
    bool isDemoActive() const override { return demo; }
    void loadDemoData() override
    {
        calls << QStringLiteral("load");
        demo = true;
        Q_EMIT isDemoActiveChanged();
    }
    void clearDemoData() override
    {
        calls << QStringLiteral("clear");
        demo = false;
        Q_EMIT isDemoActiveChanged();
    }
};

// The settings screen on an AppStore of fakes; requests of the screen's
// own client go to a closed port.
struct SettingsRig {
    AppStoreRig app;
    SettingsDJManager dj;
    platform::MemorySecretBackend secretBackend;
    std::unique_ptr<matching::StreamingSecrets> secrets;
    FakeHelp help;
    int spotifyResets = 0;
    QList<QUrl> opened;
    std::unique_ptr<SettingsView> view;

    SettingsRig() { webservice::ServerTarget::setOverride(QStringLiteral("http://127.0.0.1:9")); }
    ~SettingsRig()
    {
        view.reset();
        webservice::ServerTarget::setOverride(QString());
    }

    SettingsView &make(AppSettings settings = AppStoreRig::defaultSettings())
    {
        app.make(settings);
        // The rig's store uses its own DJ manager; the screen reads the store's.
        rebuildStoreWith(dj);
        secrets = std::make_unique<matching::StreamingSecrets>(secretBackend, app.prefs(),
                                                                matching::SettingsAccess::of(*app.settings));
        view = std::make_unique<SettingsView>();
        view->setStreamingSecrets(secrets.get());
        view->setSpotifyReset([this] { ++spotifyResets; });
        view->setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        view->setNotificationStatusReader([] { return 2; });
        view->setStore(app.store.get());
        view->setHelp(&help);
        return *view;
    }

    void rebuildStoreWith(live::DJSoftwareManagerApi &manager)
    {
        dj.clock = app.scheduler.get();
        if (view)
            view->setStore(nullptr);
        app.store = std::make_unique<AppStore>(AppStoreServices {app.api, app.tokens, app.notifier, manager, app.cdj,
                                                                 app.cdjLog, app.contests, app.ads, app.overlay,
                                                                 app.prefs(), *app.settings, app.scheduler});
    }
};

} // namespace jukora::settings::test
