#pragma once

#include "MediaDesigner.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace jukora::media {

// The preview of a designer's canvas: the canvas painted at its full size in
// points and scaled as vectors into the item, so the preview shows exactly
// what the export and the print draw.
class MediaCanvasItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MediaCanvas)
    Q_PROPERTY(jukora::media::MediaDesigner *designer READ designer WRITE setDesigner NOTIFY designerChanged)
    // The animation position handed to the canvas (0 for still pictures).
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)

public:
    explicit MediaCanvasItem(QQuickItem *parent = nullptr);

    MediaDesigner *designer() const { return m_designer; }
    void setDesigner(MediaDesigner *designer);
    double progress() const { return m_progress; }
    void setProgress(double value);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void designerChanged();
    void progressChanged();

private:
    QPointer<MediaDesigner> m_designer;
    QMetaObject::Connection m_connection;
    double m_progress = 0;
};

} // namespace jukora::media
