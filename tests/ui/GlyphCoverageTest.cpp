/*
 * The first test gathers the non-ASCII characters of the sources and string tables, with escapes
 * decoded, and looks each one up in the interface's fonts. The second renders two emoji through
 * QML and counts saturated pixels, since a font that has a glyph does not prove that it is the one
 * drawn. The scan finds its files through the environment variable JUKORA_SOURCE_DIR, and the
 * fonts must be installed on the machine.
 */
#include "ui/Fonts.h"
#include "Waits.h"

#include "platform/SymbolIcons.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace jukora;

namespace {

// A text with its escapes (\uXXXX, \u{X…}, \UXXXXXXXX) written out.
QString unescape(const QString &text)
{
    static const QRegularExpression escape(QStringLiteral(R"(\\u\{([0-9A-Fa-f]{1,6})\}|\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8}))"));
    QString out;
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString hex = m.captured(1) + m.captured(2) + m.captured(3);
        const char32_t cp = char32_t(hex.toUInt(nullptr, 16));
        // Code points above U+FFFF need two UTF-16 units, which fromUcs4() writes; a single QChar
        // could not hold them.
        out += QString::fromUcs4(&cp, 1);
        last = m.capturedEnd();
    }
    // The rest after the last escape; a text without escapes comes back whole, as last is still 0.
    return out + text.mid(last);
}

// Variation selectors and format characters such as the zero-width joiner only affect their
// neighbours, so no glyph is demanded for them.
bool isInvisible(char32_t cp)
{
    return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF)
           || QChar::category(cp) == QChar::Other_Format;
}

// A pictograph, or a symbol asked to be drawn as an emoji (followed by U+FE0F).
bool isEmoji(char32_t cp, char32_t next) { return cp >= 0x1F000 || next == 0xFE0F; }

struct Use {
    // Stays true once set: a symbol used as an emoji in one place needs its colour glyph even if
    // it is plain text elsewhere.
    bool emoji = false;
    // The first place the character was found, for the failure message.
    QString where;
};

// Every non-ASCII character of the sources and the string tables.
std::map<char32_t, Use> charactersInTheSources()
{
    const QString root = qEnvironmentVariable("JUKORA_SOURCE_DIR");
    std::map<char32_t, Use> found;
    const auto scan = [&](const QString &text, const QString &where) {
        // Decoding comes first so that an escaped U+FE0F directly follows its symbol, and UCS-4
        // makes each character one element, so i + 1 is the next character and not half of a pair.
        const QList<uint> cps = unescape(text).toUcs4();
        for (qsizetype i = 0; i < cps.size(); ++i) {
            const char32_t cp = cps[i];
            if (cp < 0x80 || isInvisible(cp))
                continue;
            Use &use = found[cp];
            if (use.where.isEmpty())
                use.where = where;
            use.emoji = use.emoji || isEmoji(cp, i + 1 < cps.size() ? cps[i + 1] : 0);
        }
    };
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.qml"), QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            scan(QString::fromUtf8(file.readAll()), file.fileName().mid(root.size() + 1));
    }
    // entryList() returns bare file names, so the directory is put in front again to open them.
    for (const QString &table : QDir(root + QStringLiteral("/resources/strings")).entryList({QStringLiteral("*.json")})) {
        QFile file(root + QStringLiteral("/resources/strings/") + table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A table that does not parse becomes an empty object and adds nothing; a value that is
        // not a string reads as empty text.
        const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object();
        for (auto entry = strings.begin(); entry != strings.end(); ++entry)
            scan(entry.value().toString(), table + QLatin1Char(':') + entry.key());
    }
    return found;
}

// The font of a family exactly, not a stand-in for it.
QRawFont exactFont(const QString &family)
{
    // Qt silently picks another family when the wanted one is missing. The name then differs, and
    // the invalid font returned instead fails the caller's isValid() check.
    const QRawFont font = QRawFont::fromFont(QFont(family));
    return font.familyName() == family ? font : QRawFont();
}

} // namespace

// Every emoji and symbol written in the sources has a glyph in the fonts the
// interface draws with; an emoji has one in the colour emoji font.
TEST(Glyphs, EveryCharacterOfTheSourcesHasOne)
{
    ASSERT_TRUE(ui::Fonts::hasEmojiFont()) << "the colour emoji font is not installed (fonts-noto-color-emoji)";
    const QRawFont emoji = exactFont(ui::Fonts::emojiFamily());
    ASSERT_TRUE(emoji.isValid());
    // QFontInfo names the family really in use; the requested name may be an alias, which
    // exactFont() would reject.
    const QRawFont text = exactFont(QFontInfo(QGuiApplication::font()).family());
    const QRawFont mono = exactFont(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    const QRawFont icons = exactFont(platform::symbols::fontFamily());
    ASSERT_TRUE(text.isValid() && mono.isValid() && icons.isValid());

    const std::map<char32_t, Use> found = charactersInTheSources();
    int emojiCount = 0;
    for (const auto &[cp, use] : found) {
        const QString shown = QString::fromUcs4(&cp, 1) + QStringLiteral(" U+") + QString::number(uint(cp), 16).toUpper()
                + QStringLiteral(" (") + use.where + QLatin1Char(')');
        // An emoji must be in the colour font itself, as a monochrome glyph elsewhere would not
        // do. For other characters any of the four fonts is enough.
        if (use.emoji) {
            ++emojiCount;
            EXPECT_TRUE(emoji.supportsCharacter(cp)) << "no colour glyph for " << shown.toStdString();
        } else {
            EXPECT_TRUE(text.supportsCharacter(cp) || mono.supportsCharacter(cp) || icons.supportsCharacter(cp)
                        || emoji.supportsCharacter(cp))
                << "no glyph for " << shown.toStdString();
        }
    }
    // A scan that found no files would pass the loop above without one check; this count makes it
    // fail.
    EXPECT_GT(emojiCount, 80); // the picker's emoji at least
}

// QML draws emoji with the colour font: the field's family for an emoji alone,
// the fallback for an emoji inside other text.
TEST(Glyphs, EmojiAreDrawnInColor)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The raw string leaves the escapes for the QML parser to decode. The two texts start at x 0
    // and 120, the halves that are measured separately below.
    component.setData(R"(
import QtQuick
import Jukora.Ui
Rectangle {
    width: 240; height: 60; color: "white"
    Text { objectName: "alone"; x: 0; text: "\u2600\uFE0F"; font.family: Fonts.emoji; font.pixelSize: 40; color: "black" }
    Text { objectName: "inText"; x: 120; text: "a\u{1F512}"; font.pixelSize: 40; color: "black" }
})",
                      QUrl(QStringLiteral("qrc:/glyph-test.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(240, 60);
    // This sets only the visual parent; the unique_ptr still owns the item.
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, jukora::test::kGiveUpMs));
    const QImage image = window.grabWindow();
    ASSERT_FALSE(image.isNull());

    // Black text on white has no saturated pixel; a colour emoji has many.
    const auto colorful = [&](int fromX, int toX) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < toX; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Grey edge pixels of black text have no saturation, and the limit on value leaves
                // out nearly black ones, whose saturation means little.
                if (c.hsvSaturationF() > 0.5 && c.valueF() > 0.4)
                    ++count;
            }
        return count;
    };
    // Each half is counted by itself, so a coloured emoji on one side cannot make up for a black
    // one on the other. The letter "a" adds nothing to the right half.
    EXPECT_GT(colorful(0, 120), 100);
    EXPECT_GT(colorful(120, 240), 100);
}
