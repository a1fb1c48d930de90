#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QMimeData;
class QQuickItem;

namespace jukora::ui {

// Starts the drag of a track file out of a view, so the file can be dropped on
// the DJ software or anywhere else. The drag offers copy only, inside and
// outside the application, and blocks until it ends (the platform's drag loop).
class JKDragHelper : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FileDrag)
    QML_SINGLETON

public:
    explicit JKDragHelper(QObject *parent = nullptr);

    // Drags `filePath` from `view` with `image` under the pointer at `at` (the
    // image's origin in the view). True once the drag has run, false with a
    // logged reason when it could not start.
    static bool performDragFromView(QQuickItem *view, const QImage &image, QPointF at, const QString &filePath);

    // The data a file drag carries: the file's URL (text/uri-list).
    static std::unique_ptr<QMimeData> mimeDataForFile(const QString &filePath);
    // The operations the drag allows for a destination inside or outside the application.
    static Qt::DropActions sourceOperationMask(bool local);

    // For QML: the drag image shows "artist – title".
    Q_INVOKABLE bool dragFile(QQuickItem *view, const QString &filePath, const QString &label, QPointF at);

    static QImage labelImage(const QString &label);
};

} // namespace jukora::ui
