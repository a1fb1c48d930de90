#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::app {

// Opens and closes the application's windows by their identifier
// ("compact-dj"). The application implements it; tests give their own.
class WindowActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the window actions.")

public:
    using QObject::QObject;
    static constexpr auto kCompactWindowId = "compact-dj";
    // The compact window's title; the sidebar header finds the window by it.
    static constexpr auto kCompactWindowTitle = "Jukora Kompaktansicht";
    static constexpr auto kCompactTitleMark = "Kompaktansicht";

    virtual void openWindow(const QString &id) = 0;
    virtual void dismissWindow(const QString &id) = 0;
};

} // namespace jukora::app
