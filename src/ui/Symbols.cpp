/*
 * Hands QML's requests for the icon font and its glyphs on to platform::symbols, and logs a
 * warning for a name not known there.
 */
#include "Symbols.h"

#include "platform/SymbolIcons.h"

#include <QDebug>

namespace jukora::ui {

Symbols::Symbols(QObject *parent)
    : QObject(parent)
{
}

QString Symbols::fontFamily() const { return platform::symbols::fontFamily(); }

QString Symbols::glyph(const QString &name) const
{
    if (!platform::symbols::isKnown(name))
        qWarning().noquote() << "[Symbols] no icon for" << name;
    return platform::symbols::glyph(name);
}

} // namespace jukora::ui

#include "moc_Symbols.cpp"
