#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::settings {

// The onboarding guide and the demo data as the help section of the settings
// screen uses them. The application implements it over its own guide and
// demo managers and hands it to the screen, so this library never links the
// application layer.
class HelpActions : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsHelpActions)
    QML_UNCREATABLE("The application provides the guide and demo actions.")
    Q_PROPERTY(bool isDemoActive READ isDemoActive NOTIFY isDemoActiveChanged)

public:
    using QObject::QObject;

    // Shows the guide again from its first step, also after it was completed.
    virtual void restartGuide() = 0;
    virtual bool isDemoActive() const = 0;
    virtual void loadDemoData() = 0;
    virtual void clearDemoData() = 0;

Q_SIGNALS:
    void isDemoActiveChanged();
};

} // namespace jukora::settings
