#include "platform/SymbolIcons.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace jukora::platform;

TEST(SymbolIcons, EveryNameDrawsAGlyphTheFontHas)
{
    QFile file(QString::fromLatin1(symbols::kFontResource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QRawFont font(file.readAll(), 16);
    ASSERT_TRUE(font.isValid());
    ASSERT_FALSE(symbols::fontFamily().isEmpty());

    for (const QString &name : symbols::knownNames()) {
        const QString glyph = symbols::glyph(name);
        ASSERT_EQ(glyph.toUcs4().size(), 1) << name.toStdString();
        EXPECT_TRUE(font.supportsCharacter(glyph.toUcs4().first()))
            << name.toStdString() << " -> " << symbols::materialName(name).toStdString();
    }
    EXPECT_TRUE(font.supportsCharacter(symbols::fallbackGlyph().toUcs4().first()));
}

TEST(SymbolIcons, UnknownNameFallsBackToTheNeutralGlyph)
{
    EXPECT_FALSE(symbols::isKnown(u"no.such.symbol"));
    EXPECT_EQ(symbols::glyph(u"no.such.symbol"), symbols::fallbackGlyph());
    EXPECT_NE(symbols::glyph(u"gear"), symbols::fallbackGlyph());
    EXPECT_EQ(symbols::materialName(u"checkmark.circle.fill"), QStringLiteral("check_circle"));
}

// Every symbol name written in the sources must have an entry: QML names it
// on a "symbol:" or "symbols:" line or in a Symbols.glyph(…) call, C++ through
// sfSymbol(u"…"). (A glyph taken with Symbols.glyph belongs in a text drawn in
// the symbol font; the screen checks of tests/app look at every drawn text.)
TEST(SymbolIcons, EveryNameUsedInTheSourcesHasAnEntry)
{
    const QString sourceDir = qEnvironmentVariable("JUKORA_SOURCE_DIR");
    ASSERT_FALSE(sourceDir.isEmpty());
    static const QRegularExpression qmlLine(
        QStringLiteral(R"(\bsymbols?:\s*([^\n]*)|\bSymbols\.glyph\(([^)\n]*)\))"));
    static const QRegularExpression literal(QStringLiteral(R"re("([^"\\]*)")re"));
    static const QRegularExpression cppUse(QStringLiteral(R"re(sfSymbol\(\s*u"([^"\\]+)"\s*\))re"));

    int found = 0;
    QDirIterator it(sourceDir + QStringLiteral("/src"), {QStringLiteral("*.qml"), QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QStringList names;
        if (path.endsWith(QLatin1String(".qml"))) {
            for (auto line = qmlLine.globalMatch(text); line.hasNext();) {
                const auto found = line.next();
                const QString rest = found.captured(1) + found.captured(2);
                for (auto m = literal.globalMatch(rest); m.hasNext();)
                    names.append(m.next().captured(1));
            }
        } else {
            for (auto m = cppUse.globalMatch(text); m.hasNext();)
                names.append(m.next().captured(1));
        }
        for (const QString &name : std::as_const(names)) {
            ++found;
            EXPECT_TRUE(symbols::isKnown(name)) << name.toStdString() << " in " << path.toStdString();
        }
    }
    EXPECT_GT(found, 10); // the scan sees the shell's own icons
}

// Each entry's character is the one the icon font's own table gives its
// Material name (the Debian package ships that table beside the font), so a
// mistyped code point cannot draw another icon.
TEST(SymbolIcons, EveryGlyphIsTheCodePointOfItsMaterialName)
{
    QFile table(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text)) << "fonts-material-design-icons-iconfont is not installed";
    QHash<QString, char32_t> codePoints;
    static const QRegularExpression line(QStringLiteral(R"re(^\s*"([a-z0-9_]+)":\s*([0-9a-f]+),?\s*$)re"));
    while (!table.atEnd()) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(table.readLine()));
        if (m.hasMatch())
            codePoints.insert(m.captured(1), char32_t(m.captured(2).toUInt(nullptr, 16)));
    }
    ASSERT_GT(codePoints.size(), 1000);
    for (const QString &name : symbols::knownNames()) {
        const QString material = symbols::materialName(name);
        ASSERT_TRUE(codePoints.contains(material)) << name.toStdString() << " -> " << material.toStdString();
        EXPECT_EQ(uint(symbols::glyph(name).toUcs4().first()), uint(codePoints.value(material)))
            << name.toStdString() << " -> " << material.toStdString();
    }
}
