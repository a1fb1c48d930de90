#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::app {

// Build facts shown by the shell (version, build type).
class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The application's version text, e.g. "0.1.0".
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit AppInfo(QObject *parent = nullptr);
    QString version() const;
};

} // namespace jukora::app
