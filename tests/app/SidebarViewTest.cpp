/*
 * Checks which sections and rows SidebarView::sectionsFor builds from an event flag, two badge
 * counts and an optional guide step. Rows are nested in sections, so two helpers flatten the
 * result: one gathers the destinations in display order, the other gives the first glowing row.
 * The last test also holds the guide's steps against these destinations, so a step without a row
 * fails here.
 */
#include "app/OnboardingGuideManager.h"
#include "app/SidebarView.h"

#include <gtest/gtest.h>

using namespace jukora::app;

namespace {

QStringList destinations(const QList<SidebarView::Section> &sections)
{
    QStringList out;
    for (const auto &s : sections)
        for (const auto &r : s.rows)
            out << r.destination;
    return out;
}

QString glowing(const QList<SidebarView::Section> &sections)
{
    for (const auto &s : sections)
        for (const auto &r : s.rows)
            if (r.glows)
                return r.destination;
    // A null QString equals an empty one, so this matches the table's "" for no glow.
    return {};
}

} // namespace

TEST(SidebarView, RowsAndBadgesByEventState)
{
    const auto offline = SidebarView::sectionsFor(false, 5, 3, std::nullopt);
    ASSERT_EQ(offline.size(), 5);
    EXPECT_EQ(offline[0].rows.size(), 1); // the dashboard only
    EXPECT_EQ(destinations(offline).size(), 14); // no requests, messages or qrCode
    EXPECT_FALSE(destinations(offline).contains(QStringLiteral("qrCode")));
    EXPECT_TRUE(offline[4].title.isEmpty());
    EXPECT_EQ(offline[4].rows.first().destination, QStringLiteral("settings"));

    // The two extra rows make 14 + 2 = 16. A count of 150 comes through uncapped, and a count of 0
    // keeps its row and colour.
    const auto online = SidebarView::sectionsFor(true, 150, 0, std::nullopt);
    ASSERT_EQ(online[0].rows.size(), 3);
    EXPECT_EQ(online[0].rows[1].badge, 150);
    EXPECT_EQ(online[0].rows[1].badgeColor, QStringLiteral("red"));
    EXPECT_EQ(online[0].rows[2].badge, 0);
    EXPECT_EQ(online[0].rows[2].badgeColor, QStringLiteral("orange"));
    EXPECT_EQ(destinations(online).size(), 16); // every destination but qrCode
}

TEST(SidebarView, GlowFollowsTheGuideWhereARowCanGlow)
{
    struct Case {
        bool eventActive;
        std::optional<QString> step;
        const char *glows; // "" for none
    };
    const Case cases[] = {
        {true, std::nullopt, ""},
        {true, QStringLiteral("messages"), "messages"},
        {false, QStringLiteral("requests"), ""}, // the row is absent
        {true, QStringLiteral("contests"), ""},  // rows without a glow
        {true, QStringLiteral("media"), ""},
        {false, QStringLiteral("settings"), "settings"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glowing(SidebarView::sectionsFor(c.eventActive, 0, 0, c.step)), QString::fromLatin1(c.glows))
            << c.step.value_or(QStringLiteral("none")).toStdString();

    // Every guide step names a destination the sidebar knows.
    const QStringList all = destinations(SidebarView::sectionsFor(true, 0, 0, std::nullopt));
    // The list comes from an active event because requests and messages have no row without one.
    for (const auto &step : OnboardingGuideManager::allSteps())
        EXPECT_TRUE(all.contains(step.navigation)) << step.navigation.toStdString();
}
