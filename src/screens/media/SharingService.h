#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::media {

// Handing a finished picture to other programs. Linux has no system sharing
// picker: the picture can be copied to the clipboard, or attached to a new
// e-mail through the desktop portal when one runs. An offer that cannot work
// here says so instead of pretending. The application makes one and hands it
// to the social picture screen (`sharing`).
class SharingService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the sharing service once.")

public:
    using QObject::QObject;
    // Copies the picture; false with the reason in the interface language in
    // `error` when there is no picture or no clipboard.
    virtual bool copyImage(const QImage &image, QString *error);
    // True when the desktop portal's e-mail offer answers on the session bus.
    virtual bool emailAvailable() const;
    // Writes the picture as `fileName` in a private temporary folder and asks
    // the portal for a new e-mail with it attached; false with the reason in
    // the interface language in `error` (the system's own words go to the log).
    virtual bool emailImage(const QImage &image, const QString &fileName, QString *error);
};

} // namespace jukora::media
