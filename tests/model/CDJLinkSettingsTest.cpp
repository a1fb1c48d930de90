/*
 * Pins how CDJLinkSettings is read from JSON, written back, compared and turned into display
 * bytes. Decoding is lenient about keys that are absent, null or unknown, but a value of the wrong
 * type or out of range fails the whole decode instead of falling back to a default. The tests
 * start from the default object, change a few fields and check the round trip, which changes need
 * a restart, and the bytes that result. They share no state, so their order does not matter.
 */
#include "model/CDJLinkSettings.h"

#include <gtest/gtest.h>

using namespace jukora;

TEST(CDJLinkSettings, DecodingTable)
{
    struct Case {
        const char *name;
        const char *json;
        bool ok;
    };
    // Nothing in the rows that must succeed sets a value, so the loop can compare each result with
    // a default-constructed object. A success row that sets a real value would need its own
    // expected object.
    const Case cases[] = {
        {"empty object gives the defaults", R"({})", true},
        {"null key takes its default", R"({"dbPort":null})", true},
        {"unknown key ignored", R"({"somethingNew":1})", true},
        {"device number above 255", R"({"deviceNumber":300})", false},
        {"negative device number", R"({"deviceNumber":-1})", false},
        {"port above 65535", R"({"dbPort":70000})", false},
        {"unknown wave colour", R"({"waveColor":"green"})", false},
        {"case name instead of wire text", R"({"waveColor":"threeBand"})", false},
        {"text for a flag", R"({"showPlayedList":"yes"})", false},
        {"unknown root entry", R"({"rootCategories":["playlist","genre"]})", false},
        {"fraction in sort ids", R"({"sortMenuIds":[1.5]})", false},
    };
    for (const Case &c : cases) {
        const auto result = json::decode<CDJLinkSettings>(QByteArray(c.json));
        EXPECT_EQ(result.ok(), c.ok) << c.name;
        if (c.ok && result.ok()) {
            EXPECT_EQ(*result, CDJLinkSettings {}) << c.name;
        }
    }
}

TEST(CDJLinkSettings, DefaultsAndRoundTrip)
{
    const CDJLinkSettings d;
    EXPECT_EQ(d.deviceName, QStringLiteral("Jukora Library"));
    EXPECT_EQ(d.deviceNumber, 17);
    EXPECT_EQ(d.dbPort, 1051);
    EXPECT_EQ(d.sortMenuIds, (QList<qint64> {0, 1, 2, 3, 4, 5, 6, 12}));
    EXPECT_EQ(d.rootCategories,
              (QList<CDJRootCategory> {CDJRootCategory::playlist, CDJRootCategory::track, CDJRootCategory::search}));

    const QJsonObject encoded = d.toJson();
    EXPECT_EQ(encoded.size(), 15);
    EXPECT_EQ(encoded.value(QLatin1String("waveColor")).toString(), QStringLiteral("3band"));

    CDJLinkSettings changed;
    changed.deviceName = QStringLiteral("Booth \u00DCberall");
    // 255 and 65535 are accepted here, while 300 and 70000 are refused in the decoding table. The
    // negative playedAfterSeconds below must also come back unchanged.
    changed.deviceNumber = 255;
    changed.dbPort = 65535;
    changed.column = CDJColumn::dateAdded;
    changed.waveColor = CDJWaveColor::rgb;
    changed.sortMenuIds = {17, 12, 8};
    changed.rootCategories = {CDJRootCategory::search};
    changed.showMessagesList = true;
    changed.playedAfterSeconds = -5;
    for (const CDJLinkSettings &value : {d, changed}) {
        const auto back = json::decode<CDJLinkSettings>(json::encodeToBytes(value));
        ASSERT_TRUE(back.ok()) << back.error().describe().toStdString();
        EXPECT_EQ(*back, value);
    }
    EXPECT_TRUE(json::encodeToBytes(changed).contains("\"date_added\""));
}

TEST(CDJLinkSettings, RestartOnlyForLinkAndDisplayChanges)
{
    const CDJLinkSettings base;
    CDJLinkSettings column = base;
    column.column = CDJColumn::bpm;
    // Inequality and requiresRestart are separate questions: a new column makes the objects
    // differ, yet no restart is needed.
    EXPECT_NE(column, base);
    EXPECT_FALSE(base.requiresRestart(column));

    CDJLinkSettings lists = base;
    lists.sortMenuIds = {0};
    lists.showEventPlaylist = true;
    lists.playedAfterSeconds = 30;
    EXPECT_FALSE(base.requiresRestart(lists));

    CDJLinkSettings key = base;
    key.keyDisplay = CDJKeyDisplay::alpha;
    EXPECT_TRUE(base.requiresRestart(key));
    CDJLinkSettings port = base;
    port.dbPort = 1052;
    EXPECT_TRUE(base.requiresRestart(port));
}

TEST(CDJLinkSettings, DisplayBytes)
{
    const CDJLinkSettings defaults;
    // Index 2 holds the wave colour: 4 for the default 3band, then 1 for blue and 3 for rgb below.
    EXPECT_EQ(defaults.displayBytes(), (std::array<quint8, 6> {1, 1, 4, 1, 1, 2}));
    CDJLinkSettings other;
    other.overview = CDJOverview::full;
    other.waveColor = CDJWaveColor::blue;
    other.keyDisplay = CDJKeyDisplay::alpha;
    other.wavePosition = CDJWavePosition::center;
    EXPECT_EQ(other.displayBytes(), (std::array<quint8, 6> {1, 2, 1, 1, 2, 1}));
    other.waveColor = CDJWaveColor::rgb;
    EXPECT_EQ(other.displayBytes()[2], 3);
}
