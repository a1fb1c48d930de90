/*
 * Pins down how ads and their backgrounds are read and written. An ad has two readers of opposite
 * kinds: the stored form, through json::decode, refuses a record when a required key is missing or
 * wrong and names its path, whereas fromServerDictionary needs just a valid id and fills the rest
 * with fallbacks. sampleAd gives the stored-form tests a complete record, which they encode,
 * damage key by key and decode again. The tests share no state, so their order does not matter.
 */
#include "model/EventAd.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// Text that is not valid JSON, or whose top level is not an object, becomes an empty object, so a
// typo in a test literal shows up as missing keys and not as a parse error.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Leaves out the optional design and imageUrl; tests that need them add them to their own copy.
EventAd sampleAd()
{
    EventAd ad;
    ad.id = QUuid::fromString(QStringLiteral("6f1c2a8e-3b4d-4e5f-9a0b-1c2d3e4f5a6b"));
    ad.name = QStringLiteral("Getränke-Special");
    ad.displayMode = AdDisplayMode::interstitial;
    ad.schedule = {AdScheduleMode::interval, 20, 10, 0};
    ad.isEnabled = true;
    ad.showCount = 3;
    ad.createdAt = QDateTime::fromString(QStringLiteral("2024-05-01T20:15:30.250Z"), Qt::ISODateWithMs);
    ad.showInOverlay = true;
    return ad;
}

} // namespace

// An unknown type reads as dark and an unknown gradient name as purple, but a missing type, a type
// that is not text, or a gradient or solidColor without its value fails. Dark ignores a value that
// comes with it.
TEST(AdBackground, DecodingTable)
{
    struct Case {
        const char *json;
        std::optional<AdBackground> expected; // nothing: decoding fails
    };
    const Case cases[] = {
        {R"({"type":"dark"})", AdBackground::dark()},
        {R"({"type":"dark","value":"x"})", AdBackground::dark()},
        {R"({"type":"something"})", AdBackground::dark()},
        {R"({"type":"gradient","value":"gold"})", AdBackground::gradient(AdGradientPreset::purple)},
        {R"({"type":"gradient","value":"teal"})", AdBackground::gradient(AdGradientPreset::teal)},
        {R"({"type":"gradient"})", std::nullopt},
        {R"({"type":"solidColor","value":"#12ab34"})", AdBackground::solidColor(QStringLiteral("#12ab34"))},
        {R"({"type":"solidColor"})", std::nullopt},
        {R"({"value":"teal"})", std::nullopt},
        {R"({"type":3})", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto r = json::decode<AdBackground>(QByteArray(c.json));
        // Has to be the fatal form, because *r below may be read only when decoding succeeded.
        ASSERT_EQ(r.ok(), c.expected.has_value()) << c.json;
        if (c.expected) {
            EXPECT_TRUE(*r == *c.expected) << c.json;
        }
    }

    EXPECT_EQ(AdBackground::dark().toJson(), (QJsonObject {{"type", "dark"}}));
    EXPECT_EQ(json::encodeToBytes(AdBackground::gradient(AdGradientPreset::fire)),
              QByteArray(R"({"type":"gradient","value":"fire"})"));
    // Equality looks only at the payload of the case.
    EXPECT_TRUE(AdBackground() == AdBackground::gradient(AdGradientPreset::purple));
    // Colour texts are compared as text, so the same colour in another letter case counts as
    // different.
    EXPECT_FALSE(AdBackground::solidColor(QStringLiteral("#FFFFFF")) == AdBackground::solidColor(QStringLiteral("#ffffff")));
    EXPECT_FALSE(AdBackground::dark() == AdBackground::gradient(AdGradientPreset::purple));
}

// The joined lists fix the spellings and also the order of the kAll arrays.
TEST(AdEnumerations, RawTexts)
{
    QStringList fonts;
    for (AdFontPreset f : kAllAdFontPresets)
        fonts << toWire(f);
    EXPECT_EQ(fonts.join(u','), QStringLiteral("modern,elegant,energetic,minimal,neon"));
    QStringList gradients;
    for (AdGradientPreset g : kAllAdGradientPresets)
        gradients << toWire(g);
    EXPECT_EQ(gradients.join(u','), QStringLiteral("purple,amber,rose,teal,midnight,fire"));
    AdScheduleMode mode {};
    EXPECT_TRUE(fromWire(u"continuous", mode));
    EXPECT_EQ(mode, AdScheduleMode::continuous);
    // Letter case matters: the mode is spelled manual, so this text is refused.
    EXPECT_FALSE(fromWire(u"Manual", mode));
    AdDisplayMode display {};
    EXPECT_FALSE(fromWire(u"fullscreen", display));
}

// Runs without and with the optional parts. Comparing toJson of both sides covers the fields that
// are written, while id and createdAt are also compared as values, so a loss that the encoder
// would hide still shows.
TEST(EventAd, StoredFormRoundTrip)
{
    EventAd bare = sampleAd();
    const QJsonObject o = bare.toJson();
    EXPECT_FALSE(o.contains(QStringLiteral("design")));
    EXPECT_FALSE(o.contains(QStringLiteral("imageUrl")));
    // The id is written in upper case and without braces, although the sample was built from
    // lower-case text.
    EXPECT_EQ(o.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B"));
    // 2024-05-01T20:15:30.25Z counted from 2001-01-01
    EXPECT_DOUBLE_EQ(o.value(QStringLiteral("createdAt")).toDouble(), 736287330.25);
    const auto back = json::decode<EventAd>(json::encodeToBytes(bare));
    ASSERT_TRUE(back.ok()) << back.error().describe().toStdString();
    EXPECT_EQ(back->toJson(), o);
    EXPECT_EQ(back->createdAt, bare.createdAt);
    EXPECT_EQ(back->id, bare.id);

    EventAd designed = sampleAd();
    designed.imageUrl = QStringLiteral("https://img/x.png");
    designed.design = AdDesign {QStringLiteral("Happy Hour"), QStringLiteral("2 für 1"), QStringLiteral("🍹"),
                                AdFontPreset::neon, AdBackground::solidColor(QStringLiteral("#101010")),
                                QStringLiteral("#FFFFFF"), QStringLiteral("#F59E0B"), true};
    const auto designedBack = json::decode<EventAd>(json::encodeToBytes(designed));
    ASSERT_TRUE(designedBack.ok());
    EXPECT_EQ(designedBack->design, designed.design);
    EXPECT_EQ(designedBack->toJson(), designed.toJson());
}

// The reported path matters as much as the refusal: it is the bare key at the top level and is
// joined with a dot inside a nested object.
TEST(EventAd, StoredFormIsStrict)
{
    const QJsonObject good = sampleAd().toJson();
    const QStringList required = {"id", "name", "type", "displayMode", "schedule", "isEnabled",
                                  "showCount", "createdAt", "showInOverlay"};
    for (const QString &key : required) {
        QJsonObject missing = good;
        missing.remove(key);
        const auto r = json::decode<EventAd>(QJsonDocument(missing).toJson());
        ASSERT_FALSE(r.ok()) << key.toStdString();
        EXPECT_EQ(r.error().path, key);
    }
    struct Case {
        const char *key;
        QJsonValue value;
        const char *errorPath;
    };
    // Each row replaces one key of a good record. The design is optional as a whole but must be
    // complete once present, so a lone headline fails at design.subtext. createdAt is stored as a
    // number and refuses a date text; 1e300 is a number, but far beyond what a QDateTime can hold.
    const Case cases[] = {
        {"id", QStringLiteral("not-a-uuid"), "id"},
        {"displayMode", QStringLiteral("popup"), "displayMode"},
        {"schedule", QJsonObject {{"mode", "manual"}, {"intervalMinutes", 1}, {"durationSeconds", 1}}, "schedule.startDelay"},
        {"design", QJsonObject {{"headline", "h"}}, "design.subtext"},
        {"createdAt", QStringLiteral("2024-05-01"), "createdAt"},
        {"createdAt", 1e300, "createdAt"},
    };
    for (const Case &c : cases) {
        QJsonObject changed = good;
        changed.insert(QString::fromLatin1(c.key), c.value);
        const auto r = json::decode<EventAd>(QJsonDocument(changed).toJson());
        ASSERT_FALSE(r.ok()) << c.key;
        EXPECT_EQ(r.error().path, QString::fromLatin1(c.errorPath)) << c.key;
    }
    // Reading takes lower case too, though writing gives upper case.
    QJsonObject lowerCaseId = good;
    lowerCaseId.insert(QStringLiteral("id"), QStringLiteral("6f1c2a8e-3b4d-4e5f-9a0b-1c2d3e4f5a6b"));
    EXPECT_TRUE(json::decode<EventAd>(QJsonDocument(lowerCaseId).toJson()).ok());
}

// An id alone is enough for a complete ad, and a design is made up even though the dictionary has
// none.
TEST(EventAd, ServerDictionaryFallbacks)
{
    // A missing creation time becomes the current time, so the checks below allow a window with
    // one second to spare on both sides.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto ad = EventAd::fromServerDictionary(object(R"({"id":"6f1c2a8e-3b4d-4e5f-9a0b-1c2d3e4f5a6b"})"));
    ASSERT_TRUE(ad.has_value());
    EXPECT_EQ(ad->name, QStringLiteral("Werbung"));
    EXPECT_EQ(ad->displayMode, AdDisplayMode::banner);
    EXPECT_EQ(ad->schedule.mode, AdScheduleMode::manual);
    EXPECT_EQ(ad->schedule.intervalMinutes, 15);
    EXPECT_EQ(ad->schedule.durationSeconds, 8);
    EXPECT_EQ(ad->showCount, 0);
    EXPECT_FALSE(ad->isEnabled);
    EXPECT_FALSE(ad->showInOverlay);
    EXPECT_EQ(ad->type, AdContentType::designed);
    EXPECT_GE(ad->createdAt, before);
    EXPECT_LE(ad->createdAt, QDateTime::currentDateTimeUtc().addSecs(1));
    ASSERT_TRUE(ad->design.has_value());
    EXPECT_EQ(*ad->design,
              (AdDesign {QString(), QString(), QStringLiteral("📣"), AdFontPreset::modern,
                         AdBackground::gradient(AdGradientPreset::purple), QStringLiteral("#ffffff"),
                         QStringLiteral("#F59E0B"), false}));

    // The id must be text that is a UUID without braces. QUuid's own parser also takes the braced
    // form, so the reader has to be stricter than that parser.
    for (const char *noIdentity : {"{}", R"({"id":"abc"})", R"({"id":5})", R"({"name":"x"})",
                                   R"({"id":"{6f1c2a8e-3b4d-4e5f-9a0b-1c2d3e4f5a6b}"})"})
        EXPECT_FALSE(EventAd::fromServerDictionary(object(noIdentity)).has_value()) << noIdentity;
}

// A value of the wrong type or an unknown word is replaced by a fallback and does not fail the ad,
// in contrast to the stored form.
TEST(EventAd, ServerDictionaryValues)
{
    struct Case {
        const char *name;
        const char *json;
        void (*check)(const EventAd &);
    };
    // A created_at of 22:00 at +02:00 becomes 20:00 UTC, but a fraction of a second or a missing
    // zone makes the text unreadable and the current time is taken, so those rows check for a time
    // within the last minute. A bgType of dark ignores the gradientPreset beside it; without a
    // bgType the gradientPreset decides.
    const Case cases[] = {
        {"solid colour without hex", R"({"design":{"bgType":"solidColor"}})",
         [](const EventAd &a) { EXPECT_TRUE(a.design->backgroundStyle == AdBackground::solidColor(QStringLiteral("#6B21A8"))); }},
        {"dark", R"({"design":{"bgType":"dark","gradientPreset":"teal"}})",
         [](const EventAd &a) { EXPECT_TRUE(a.design->backgroundStyle == AdBackground::dark()); }},
        {"unknown gradient", R"({"design":{"bgType":"gradient","gradientPreset":"gold"}})",
         [](const EventAd &a) { EXPECT_TRUE(a.design->backgroundStyle == AdBackground()); }},
        {"gradient preset", R"({"design":{"gradientPreset":"midnight"}})",
         [](const EventAd &a) { EXPECT_TRUE(a.design->backgroundStyle == AdBackground::gradient(AdGradientPreset::midnight)); }},
        {"overlay as 1", R"({"show_in_overlay":1})", [](const EventAd &a) { EXPECT_TRUE(a.showInOverlay); }},
        {"overlay as true", R"({"show_in_overlay":true})", [](const EventAd &a) { EXPECT_TRUE(a.showInOverlay); }},
        {"overlay as text", R"({"show_in_overlay":"yes"})", [](const EventAd &a) { EXPECT_FALSE(a.showInOverlay); }},
        {"top-level emoji", R"({"emoji":"🎉","design":{}})",
         [](const EventAd &a) { EXPECT_EQ(a.design->emoji, QStringLiteral("🎉")); }},
        {"design emoji wins", R"({"emoji":"🎉","design":{"emoji":"🍹"}})",
         [](const EventAd &a) { EXPECT_EQ(a.design->emoji, QStringLiteral("🍹")); }},
        {"design not an object", R"({"design":"x","emoji":"🎉"})",
         [](const EventAd &a) { EXPECT_EQ(a.design->emoji, QStringLiteral("🎉")); }},
        {"interstitial", R"({"display_mode":"interstitial"})",
         [](const EventAd &a) { EXPECT_EQ(a.displayMode, AdDisplayMode::interstitial); }},
        {"other display mode", R"({"display_mode":"Interstitial"})",
         [](const EventAd &a) { EXPECT_EQ(a.displayMode, AdDisplayMode::banner); }},
        {"interval schedule", R"({"schedule_mode":"interval"})",
         [](const EventAd &a) { EXPECT_EQ(a.schedule.mode, AdScheduleMode::interval); }},
        {"show count fraction", R"({"show_count":2.5})", [](const EventAd &a) { EXPECT_EQ(a.showCount, 0); }},
        {"show count", R"({"show_count":12})", [](const EventAd &a) { EXPECT_EQ(a.showCount, 12); }},
        {"created with zone", R"({"created_at":"2024-05-01T22:00:00+02:00"})",
         [](const EventAd &a) { EXPECT_EQ(a.createdAt, QDateTime(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC)); }},
        {"created with fraction is now", R"({"created_at":"2024-05-01T20:00:00.5Z"})",
         [](const EventAd &a) { EXPECT_GT(a.createdAt, QDateTime::currentDateTimeUtc().addSecs(-60)); }},
        {"created without zone is now", R"({"created_at":"2024-05-01T20:00:00"})",
         [](const EventAd &a) { EXPECT_GT(a.createdAt, QDateTime::currentDateTimeUtc().addSecs(-60)); }},
        {"design fields", R"({"design":{"headline":"H","subtext":5,"fontPreset":"neon","textColor":"#000000","showLogo":1}})",
         [](const EventAd &a) {
             EXPECT_EQ(a.design->headline, QStringLiteral("H"));
             EXPECT_TRUE(a.design->subtext.isEmpty());
             EXPECT_EQ(a.design->fontPreset, AdFontPreset::neon);
             EXPECT_EQ(a.design->textColor, QStringLiteral("#000000"));
             // showLogo needs a real boolean, whereas show_in_overlay above also takes 1.
             EXPECT_FALSE(a.design->showLogo);
         }},
    };
    for (const Case &c : cases) {
        QJsonObject dictionary = object(c.json);
        // The rows leave the id out, and without it the dictionary would be refused.
        dictionary.insert(QStringLiteral("id"), QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B"));
        const auto ad = EventAd::fromServerDictionary(dictionary);
        ASSERT_TRUE(ad.has_value()) << c.name;
        // Failures are reported from inside the row's lambda, so the trace is what ties them to
        // the row.
        SCOPED_TRACE(c.name);
        c.check(*ad);
    }
}
