// The application's shared objects live as long as the process, while the
// standard preferences store may be replaced under them (a test's own store,
// or the same file reopened). Each one reads and writes the store of the
// moment, never the one it first saw.

#include "app/DemoDataManager.h"
#include "app/OnboardingGuideManager.h"
#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "matching/TrackEnrichmentManager.h"
#include "webservice/APIClient.h"
#include "webservice/ServerTarget.h"
#include "webservice/TokenSource.h"

#include "common/StandInService.h"
#include "common/TestPreferences.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace jukora;

namespace {

// The DJ's access token for every request of the application's client.
class FixedToken : public webservice::TokenSource {
public:
    explicit FixedToken(QString token) : m_token(std::move(token)) {}
    std::optional<QString> bearerTokenForCurrentServer() const override { return m_token; }
    QCoro::Task<std::optional<QString>> refreshTokenForCurrentServer() override { co_return std::nullopt; }
    void setAccessToken(const QString &token) override { m_token = token; }

private:
    QString m_token;
};

} // namespace

TEST(SharedObjects, FollowTheStandardPreferencesStore)
{
    // The enrichment run reads the DJ's libraries through the application's
    // client: one library on the stand-in service, with one track of a
    // streaming service no catalogue is asked about.
    jukora::test::StandInService service;
    ASSERT_TRUE(service.start());
    const QString token = service.signInForToken(QStringLiteral("dj@example.com"));
    ASSERT_EQ(service.createEvent(token, QStringLiteral("shared-evt"), QStringLiteral("DJ"), QStringLiteral("Party")).status / 100, 2);
    const QJsonObject track {{"title", "Song"}, {"artist", "Artist"}, {"streamingService", "radio"}, {"streamingServiceId", "r1"}};
    ASSERT_EQ(service
                  .call("POST", QStringLiteral("/api/events/shared-evt/tracks"),
                        {{"tracks", QJsonArray {track}}, {"libraryName", "Set"}}, token)
                  .status / 100,
              2);
    FixedToken tokens(token);
    webservice::APIClient::shared().setTokenSource(&tokens);
    webservice::ServerTarget::setOverride(service.base());
    const auto restore = qScopeGuard([] {
        webservice::APIClient::shared().setTokenSource(nullptr);
        webservice::ServerTarget::setOverride(QString());
    });

    const QString spotifyKeys[] = {QString::fromLatin1(matching::SpotifyService::kUserNameKey),
                                   QString::fromLatin1(matching::SpotifyService::kUserIdKey),
                                   QString::fromLatin1(matching::StreamingSecrets::kSpotifyRefreshToken)};
    struct Case {
        const char *name;
        std::function<void()> make; // the shared object, on the store that goes away
        std::function<void(platform::PreferencesStore &)> prepare;
        std::function<void()> act;
        std::function<bool(platform::PreferencesStore &)> landed;
    };
    const Case cases[] = {
        {"onboarding guide", [] { app::OnboardingGuideManager::shared(); }, {},
         [] {
             app::OnboardingGuideManager &guide = app::OnboardingGuideManager::shared();
             guide.setGuideCompleted(!guide.isGuideCompleted());
         },
         [](platform::PreferencesStore &store) {
             return store.boolean(QString::fromLatin1(app::OnboardingGuideManager::kCompletedKey))
                 == app::OnboardingGuideManager::shared().isGuideCompleted();
         }},
        {"demo data", [] { app::DemoDataManager::shared(); }, {},
         [] { app::DemoDataManager::shared().clearDemoData(app::DemoLists {}); },
         [](platform::PreferencesStore &store) {
             return store.boolean(QString::fromLatin1(app::DemoDataManager::kActiveKey)) == std::optional(false);
         }},
        {"Spotify sign-out", [] { matching::SpotifyService::shared(); },
         [&](platform::PreferencesStore &store) {
             for (const QString &key : spotifyKeys)
                 store.setText(key, QStringLiteral("kept"));
         },
         [] { matching::SpotifyService::shared().logout(); },
         [&](platform::PreferencesStore &store) {
             return std::none_of(std::begin(spotifyKeys), std::end(spotifyKeys),
                                 [&](const QString &key) { return store.contains(key); });
         }},
        {"enrichment cache", [] { matching::TrackEnrichmentManager::shared(); }, {},
         [] { EXPECT_TRUE(QCoro::waitFor(matching::TrackEnrichmentManager::shared().enrichAllLibraries())); },
         [](platform::PreferencesStore &store) {
             return store.contains(QString::fromLatin1(matching::TrackEnrichmentManager::kCacheKey));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            jukora::test::TestPreferences first;
            c.make();
        }
        jukora::test::TestPreferences second;
        if (c.prepare)
            c.prepare(second.store());
        c.act();
        EXPECT_TRUE(c.landed(second.store()));
    }
}
