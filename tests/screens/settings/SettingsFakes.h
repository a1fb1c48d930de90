#pragma once

// A DJ software manager that answers the settings screen's checks as a test
// says, and a rig that builds the settings screen on small live objects of fakes.

#include "ScreenRig.h"

#include "cdjlink/CDJLinkSource.h"
#include "settings/HelpActions.h"
#include "settings/SettingsView.h"

#include "matching/AuthorizationSession.h"
#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "platform/SecretBackend.h"
#include "webservice/APIClient.h"
#include "webservice/ServerTarget.h"

namespace jukora::settings::test {

using namespace jukora::live::test;
using live::BridgeStatus;
using live::RekordboxAccessOutcome;
using live::DJSoftwareManagerApi;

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

// The settings screen on small live objects of fakes, with `dj` as its DJ
// programs; requests of the screen's own client go to a closed port.
struct SettingsRig {
    jukora::test::ScreenRig app;
    SettingsDJManager dj;
    platform::MemorySecretBackend secretBackend;
    std::unique_ptr<matching::StreamingSecrets> secrets;
    FakeHelp help;
    // The Spotify client the screen is handed, over secrets of its own (so
    // that it moves nothing out of the settings the screen edits).
    platform::MemorySecretBackend spotifyBackend;
    std::unique_ptr<matching::StreamingSecrets> spotifySecrets;
    matching::BrowserAuthorizationSession spotifyAuthorization;
    std::unique_ptr<matching::SpotifyService> spotify;
    // The Spotify client's credentials dropped after a saved change.
    int spotifyResets() const { return spotify ? int(spotify->configResets()) : 0; }
    QList<QUrl> opened;
    // The session's server switches, as the application makes them.
    std::unique_ptr<ServerSwitchQueue> switches;
    // The Pro DJ Link source the screen's section shows.
    cdjlink::CDJLinkSource cdjSource;
    std::unique_ptr<SettingsView> view;

    SettingsRig() { webservice::ServerTarget::setOverride(QStringLiteral("http://127.0.0.1:9")); }
    ~SettingsRig()
    {
        view.reset();
        webservice::ServerTarget::setOverride(QString());
    }

    SettingsView &make(AppSettings settings = jukora::test::ScreenRig::defaultSettings())
    {
        app.make(settings);
        dj.clock = app.scheduler.get();
        secrets = std::make_unique<matching::StreamingSecrets>(secretBackend, app.prefs(),
                                                                matching::SettingsAccess::of(*app.settings));
        view.reset();
        switches = std::make_unique<ServerSwitchQueue>(*app.session, *app.roster, *app.settings);
        view = std::make_unique<SettingsView>();
        view->setServerSwitches(switches.get());
        view->setClient(&webservice::APIClient::shared());
        view->setStreamingSecrets(secrets.get());
        spotifySecrets = std::make_unique<matching::StreamingSecrets>(spotifyBackend, app.prefs(), matching::SettingsAccess {});
        spotify = std::make_unique<matching::SpotifyService>(
            matching::SpotifyService::Dependencies {*spotifySecrets, app.prefs(), spotifyAuthorization});
        view->setSpotify(spotify.get());
        view->setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        view->setNotificationStatusReader([] { return 2; });
        view->setSettings(app.settings.get());
        view->setSession(app.session.get());
        view->setDjSoftware(&dj);
        view->setNavigation(app.navigation.get());
        view->setHelp(&help);
        return *view;
    }

    // The objects a settings layout declares, with `dj` as the DJ programs.
    QVariantMap layoutObjects(std::initializer_list<const char *> names, QVariantMap more = {})
    {
        QVariantMap objects = app.layoutObjects(names, std::move(more));
        if (objects.contains(QStringLiteral("djManager")))
            objects.insert(QStringLiteral("djManager"),
                           QVariant::fromValue(static_cast<live::DJSoftwareManagerApi *>(&dj)));
        return objects;
    }
};

} // namespace jukora::settings::test
