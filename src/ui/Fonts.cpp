/*
 * Supplies the icon and emoji font families; the emoji family is a fixed name that hasEmojiFont()
 * looks up among the installed ones.
 */
#include "Fonts.h"

#include "platform/SymbolIcons.h"

#include <QFontDatabase>

namespace jukora::ui {

Fonts::Fonts(QObject *parent)
    : QObject(parent)
{
}

QString Fonts::icons() const { return platform::symbols::fontFamily(); }

QString Fonts::emojiFamily() { return QStringLiteral("Noto Color Emoji"); }

bool Fonts::hasEmojiFont() { return QFontDatabase::families().contains(emojiFamily()); }

} // namespace jukora::ui

#include "moc_Fonts.cpp"
