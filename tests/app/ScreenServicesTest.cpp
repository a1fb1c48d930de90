// The screens' services as the application builds them, not as a test hands
// them in: every match screen service is there, and the Apple Music match
// screen reads a Music library export through them.

#include "app/ScreenServices.h"

#include "TestPreferences.h"
#include "Waits.h"

#include "screens/matching/AppleMusicMatchView.h"
#include "matching/StreamingSecrets.h"
#include "screens/matching/MatchScreen.h"
#include "ui/HandedIn.h"
#include "webservice/APIClient.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;

TEST(ScreenServices, TheApplicationsMatchServicesAreWhole)
{
    jukora::test::TestPreferences preferences;
    app::ScreenServices services(webservice::APIClient::shared(), matching::StreamingSecrets::shared(), preferences.store());
    ASSERT_NE(services.matchServices(), nullptr);
    const matchscreens::MatchScreenServices &given = services.matchServices()->services();
    const struct {
        const char *name;
        const void *service;
    } handed[] = {
        {"import calls", given.importCalls}, {"library readers", given.library}, {"preferences", given.preferences},
        {"Spotify", given.spotify},          {"Apple Music", given.appleMusic},  {"Music library", given.musicLibrary},
    };
    for (const auto &service : handed)
        EXPECT_NE(service.service, nullptr) << service.name;

    // The Apple Music match screen over them reads the DJ's Music library export.
    matchscreens::AppleMusicMatchView screen;
    screen.setServices(services.matchServices());
    screen.chooseLibraryFile(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/tests/matching/fixtures/Library.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoadingPlaylists() && (screen.hasPlaylists() || screen.error()); },
                                jukora::test::kGiveUpMs));
    EXPECT_NE(screen.errorMessage(), ui::notAvailableText());
    EXPECT_TRUE(screen.hasPlaylists()) << screen.errorMessage().toStdString();
}
