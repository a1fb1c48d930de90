#pragma once

// The application as main.cpp makes it, for the app's tests.

#include "TestPreferences.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "live/AppStoreFakes.h"
#include "live/ManualScheduler.h"
#include "platform/Log.h"
#include "platform/SecretBackend.h"
#include "webservice/APIClient.h"
#include "webservice/ServerTarget.h"

#include <QList>
#include <QRect>
#include <QStringList>

#include <memory>

namespace jukora::test {

// The application on a private preferences file, an in-memory keychain and
// the given web service address.
struct AppRig {
    test::TestPreferences preferences;
    platform::MemorySecretBackend secrets;
    webservice::APIClient client;
    app::OnboardingGuideManager guide {preferences.store()};
    app::DemoDataManager demo {preferences.store()};
    live::test::FakeNotifier notifier;
    live::test::ManualScheduler splashClock;
    // How often the application asked to quit.
    int quits = 0;
    // One screen of 1920 x 1000 with a panel of 40 at the top, unless a test says otherwise.
    QList<QRect> screens {QRect(0, 40, 1920, 960)};
    std::unique_ptr<app::JukoraApp> app;

    explicit AppRig(const QString &server, bool manualSplash = true)
    {
        webservice::ServerTarget::setOverride(server);
        app = std::make_unique<app::JukoraApp>(app::JukoraAppParts {
            secrets, client, preferences.store(), guide, demo, notifier, manualSplash ? &splashClock : nullptr,
            [this] { ++quits; }, [this] { return screens; }});
    }
    ~AppRig()
    {
        app.reset();
        log::removeSink(warningSink);
        webservice::ServerTarget::setOverride(QString());
    }
    QString page() const { return app->contentView().page(); }

    // Starts the application and records every QML warning of its engine,
    // also those while the main window is made, before the engine could be
    // watched, and binding loops Qt reports without a file (a binding on a
    // role of a control's palette).
    bool start()
    {
        warningSink = log::addSink([this](QtMsgType type, const QString &line) {
            if ((type == QtWarningMsg || type == QtCriticalMsg)
                && (line.contains(QLatin1String("qrc:/")) || line.contains(QLatin1String(".qml"))
                    || line.startsWith(QLatin1String("qml:")) || line.contains(QLatin1String("Binding loop detected"))))
                qmlWarnings << line;
        });
        return app->start();
    }
    QStringList qmlWarnings;
    int warningSink = -1;
};

} // namespace jukora::test
