/*
 * Offers the picker lists to QML as constant properties of a singleton. Each property reads a
 * static function that takes no input and uses no object state, so C++ code can call the same
 * functions without an instance.
 */
#pragma once

// The entries of the designer's pickers: stored values in declaration order
// with the localisation key (and symbol) each is shown by.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace jukora::overlay {

// CONSTANT properties have no change signal, so bindings do not follow later changes; the lists
// have to stay the same for the whole run.
class OverlayChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList animationValues READ animationValues CONSTANT)
    Q_PROPERTY(QStringList animationKeys READ animationKeys CONSTANT)
    Q_PROPERTY(QStringList ambientValues READ ambientValues CONSTANT)
    Q_PROPERTY(QStringList ambientKeys READ ambientKeys CONSTANT)
    Q_PROPERTY(QStringList positionValues READ positionValues CONSTANT)
    Q_PROPERTY(QStringList positionKeys READ positionKeys CONSTANT)
    Q_PROPERTY(QStringList positionSymbols READ positionSymbols CONSTANT)
    Q_PROPERTY(QStringList fontValues READ fontValues CONSTANT)
    Q_PROPERTY(QStringList prefixValues READ prefixValues CONSTANT)
    Q_PROPERTY(QStringList prefixKeys READ prefixKeys CONSTANT)

public:
    using QObject::QObject;

    static QStringList animationValues();
    static QStringList animationKeys();
    static QStringList ambientValues();
    static QStringList ambientKeys();
    static QStringList positionValues();
    static QStringList positionKeys();
    static QStringList positionSymbols();
    // Fonts have values but no matching list of keys.
    static QStringList fontValues();
    static QStringList prefixValues();
    static QStringList prefixKeys();
};

} // namespace jukora::overlay
