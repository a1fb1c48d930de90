#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The fonts the interface draws with. Text takes the application's font and
// falls back to other installed fonts for characters it lacks; a text that is
// an emoji alone (a picker cell, an emoji field, an emoji badge) sets `emoji` as
// its family, so that symbols the text font also carries in black and white
// (☀, ❤, ⚡) are drawn in colour too.
class Fonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Family of the colour emoji font.
    Q_PROPERTY(QString emoji READ emoji CONSTANT)
    /// Family of the icon font behind symbol names.
    Q_PROPERTY(QString icons READ icons CONSTANT)

public:
    explicit Fonts(QObject *parent = nullptr);

    QString emoji() const { return emojiFamily(); }
    QString icons() const;

    // The colour emoji font's family (the Debian package fonts-noto-color-emoji).
    static QString emojiFamily();
    // True when that font is installed.
    static bool hasEmojiFont();
};

} // namespace jukora::ui
