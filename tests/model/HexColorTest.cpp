/*
 * Tests the conversion between colour texts and QColor in both directions, and the check for a
 * plain six-digit text. Reading is lenient and ends at opaque black when it can make nothing of
 * the text, writing gives "#" and six upper-case digits without alpha, and isRgbHexText accepts
 * just the strict form.
 */
#include "model/HexColor.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// Alpha is last here but first in an eight-character text.
struct Rgba {
    int r, g, b, a;
};

::testing::AssertionResult isColor(const QColor &c, Rgba want)
{
    // Compares the 8-bit channels; QColor's own equality also looks at the colour model and the
    // finer 16-bit values.
    if (c.red() == want.r && c.green() == want.g && c.blue() == want.b && c.alpha() == want.a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << c.red() << "," << c.green() << "," << c.blue() << "," << c.alpha();
}

} // namespace

TEST(HexColor, ReadsStoredColorTexts)
{
    struct Case {
        QString text;
        Rgba want;
    };
    // Once "#" and outer blanks are gone, exactly eight characters are split into two for alpha
    // and six for the colour, read separately: ZZ00FF00 has no readable alpha and gets 255, while
    // 80GGGGGG keeps alpha 128 and gets black. Another length is read as one number and cut to 24
    // bits, so 1234567 becomes 234567, which is 35, 69, 103. Leading zeros do not count against
    // the 64-bit limit.
    const Case cases[] = {
        // Blanks and line breaks around it, every "#" and the letter case do not matter.
        {QStringLiteral("#FF5733"), {255, 87, 51, 255}},
        {QStringLiteral("FF5733"), {255, 87, 51, 255}},
        {QStringLiteral("##FF5733"), {255, 87, 51, 255}},
        {QStringLiteral("  ff5733\n"), {255, 87, 51, 255}},
        {QStringLiteral("FF#57#33"), {255, 87, 51, 255}},
        // Eight characters: alpha first.
        {QStringLiteral("#80FF0000"), {255, 0, 0, 128}},
        {QStringLiteral("#FF0000FF"), {0, 0, 255, 255}},
        {QStringLiteral("ZZ00FF00"), {0, 255, 0, 255}},
        {QStringLiteral("80GGGGGG"), {0, 0, 0, 128}},
        {QStringLiteral("0x123456"), {0x12, 0x34, 0x56, 255}},
        {QStringLiteral("12 34 56"), {0, 0, 0, 18}},
        {QStringLiteral("-0FF0000"), {255, 0, 0, 0}},
        {QStringLiteral("-1FF0000"), {255, 0, 0, 255}},
        // Other lengths: the lowest 24 bits, no shorthand.
        {QStringLiteral("FFF"), {0, 15, 255, 255}},
        {QStringLiteral("1234567"), {35, 69, 103, 255}},
        {QStringLiteral("123456789A"), {86, 120, 154, 255}},
        {QStringLiteral("+123456"), {0x12, 0x34, 0x56, 255}},
        {QStringLiteral("0000000000000000000123456"), {0x12, 0x34, 0x56, 255}},
        // What does not read is opaque black.
        {QString(), {0, 0, 0, 255}},
        {QStringLiteral("#"), {0, 0, 0, 255}},
        {QStringLiteral("red"), {0, 0, 0, 255}},
        {QStringLiteral("12 3456"), {0, 0, 0, 255}},
        {QStringLiteral("0x12345"), {0, 0, 0, 255}},
        {QStringLiteral("+"), {0, 0, 0, 255}},
        {QStringLiteral("-123456"), {0, 0, 0, 255}},
        {QStringLiteral("-000"), {0, 0, 0, 255}},
        {QStringLiteral("+-123"), {0, 0, 0, 255}},
        {QStringLiteral("11112222333344445"), {0, 0, 0, 255}},  // more than 64 bits
        // Characters are what the reader sees: an emoji counts once.
        {QStringLiteral("👍123456"), {0, 0, 0, 255}},
        {QStringLiteral("80👍12345"), {0, 0, 0, 128}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(isColor(colorFromHex(c.text), c.want)) << c.text.toStdString();
}

TEST(HexColor, WritesSixUpperCaseDigits)
{
    // 0.5 of 255 is 127.5, which rounds to 128, or 80 in hexadecimal.
    EXPECT_EQ(hexString(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), QStringLiteral("#FF8000"));
    EXPECT_EQ(hexString(QColor::fromRgbF(1.0f, 0.5f, 0.0f, 0.5f)), QStringLiteral("#FF8000"));
    EXPECT_EQ(hexString(QColor()), QStringLiteral("#7C3AED"));
    // A colour held in another model is converted to RGB before it is written.
    EXPECT_EQ(hexString(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
    // Components outside sRGB are clamped.
    EXPECT_EQ(hexString(QColor::fromRgbF(1.5f, -0.2f, 0.25f)), QStringLiteral("#FF0040"));
    EXPECT_EQ(hexString(colorFromHex(QStringLiteral("ff5733"))), QStringLiteral("#FF5733"));
    // The leading 80 is read as alpha and is not written again, so an eight-digit text does not
    // survive the round trip.
    EXPECT_EQ(hexString(colorFromHex(QStringLiteral("#80a1b2c3"))), QStringLiteral("#A1B2C3"));
}

// The design editors' name for the same formatter differs only in what a
// colour that is not valid gives.
TEST(HexColor, DesignEditorsFormOnlyChangesTheFallback)
{
    EXPECT_EQ(hexStringFromColor(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), QStringLiteral("#FF8000"));
    EXPECT_EQ(hexStringFromColor(QColor::fromRgbF(1.0f, 0.5f, 0.0f, 0.5f)), QStringLiteral("#FF8000"));
    EXPECT_EQ(hexStringFromColor(QColor()), QStringLiteral("#000000"));
    // The second argument is what an invalid colour gives.
    EXPECT_EQ(hexString(QColor(), QStringLiteral("#123456")), QStringLiteral("#123456"));
}

// Stricter than colorFromHex, which also reads FFFFFF or a text with blanks around it. The right
// length is not enough: one bad text has a quote in place of its last digit.
TEST(HexColor, OnlySixDigitColorTextsAreTakenAsTheyStand)
{
    for (const char *good : {"#FFFFFF", "#6b21a8", "#0A0a14"})
        EXPECT_TRUE(isRgbHexText(QString::fromLatin1(good))) << good;
    for (const char *bad : {"", "#FFF", "FFFFFF", "#FFFFFFFF", "#GGGGGG", "#FFFFF\"", "red", " #FFFFFF",
                            "#FFFFFF;x", "#FF FF FF"})
        EXPECT_FALSE(isRgbHexText(QString::fromLatin1(bad))) << bad;
}
