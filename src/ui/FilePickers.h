#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// Where QML's open and folder pickers start (platform/PickerFolder.h): set
// `currentFolder: FilePickers.startFolder("images")` before opening one and
// call `FilePickers.remember("images", selectedFile)` when it is accepted.
class FilePickers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit FilePickers(QObject *parent = nullptr) : QObject(parent) {}

    // The last folder a picker of `purpose` was used in, else the first
    // existing of `fallbacks` (local paths), else the home folder.
    Q_INVOKABLE QUrl startFolder(const QString &purpose, const QStringList &fallbacks = {}) const;
    // The folder of a picked file, or a picked folder, for the next time.
    Q_INVOKABLE void remember(const QString &purpose, const QUrl &picked);
};

} // namespace jukora::ui
