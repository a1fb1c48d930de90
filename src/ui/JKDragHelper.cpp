#include "JKDragHelper.h"

#include <QDrag>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSysInfo>
#include <QUrl>

namespace jukora::ui {

JKDragHelper::JKDragHelper(QObject *parent)
    : QObject(parent)
{
}

std::unique_ptr<QMimeData> JKDragHelper::mimeDataForFile(const QString &filePath)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(filePath)});
    return data;
}

Qt::DropActions JKDragHelper::sourceOperationMask(bool local)
{
    qInfo().noquote() << "[JKDragHelper] draggingSourceOperationMaskForLocal: aufgerufen — flag=" + QString::number(local)
            + ", returning NSDragOperationCopy";
    return Qt::CopyAction;
}

bool JKDragHelper::performDragFromView(QQuickItem *view, const QImage &image, QPointF at, const QString &filePath)
{
    const bool canDrag = view && view->window();
    qInfo().noquote() << QStringLiteral("[JKDragHelper] performDragFromView: aufgerufen, view=%1, sel responds=%2")
                             .arg(view ? QString::fromLatin1(view->metaObject()->className()) : QStringLiteral("null"))
                             .arg(canDrag ? 1 : 0);
    if (!canDrag) {
        qInfo().noquote() << "[JKDragHelper] FEHLER: dragImage: existiert NICHT in Runtime — "
                + QSysInfo::prettyProductName();
        return false;
    }
    qInfo().noquote() << "[JKDragHelper] dragImage: existiert in Runtime — starte Drag";

    // The drag belongs to the window, not to the row it starts from: a live
    // update may rebuild the rows while the drag runs, and the drag must not go
    // with them. Qt deletes the drag once it has ended (or when its window
    // closes mid-drag), so it is never touched after exec().
    auto *drag = new QDrag(view->window());
    auto mime = mimeDataForFile(filePath);
    qInfo().noquote() << "[JKDragHelper] Starte dragImage: — Pasteboard-Typen: " + mime->formats().join(QStringLiteral(", "));
    qInfo().noquote() << "[JKDragHelper] Datei-Pfade: " + filePath;
    drag->setMimeData(mime.release());
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        // The hot spot is where the pointer sits in the image.
        const QPointF pointer = view->mapFromScene(view->window()->mapFromGlobal(QCursor::pos()));
        drag->setHotSpot((pointer - at).toPoint());
    }
    const Qt::DropActions allowed = sourceOperationMask(false);
    const Qt::DropAction result = drag->exec(allowed, Qt::CopyAction);
    // `view` and `drag` may both be gone by now.
    qInfo().noquote() << "[JKDragHelper] dragImage: ist zurueckgekehrt (Drag abgeschlossen)";
    qInfo().noquote() << QStringLiteral("[JKDragHelper] Drag beendet — Operation: %1").arg(result == Qt::CopyAction ? 1 : 0);
    return true;
}

QImage JKDragHelper::labelImage(const QString &label)
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QSize size(std::min(metrics.horizontalAdvance(label) + 20, 420), metrics.height() + 12);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 28, 64, 220));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(10, 0), size - QSize(20, 0)), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(label, Qt::ElideRight, size.width() - 20));
    return image;
}

bool JKDragHelper::dragFile(QQuickItem *view, const QString &filePath, const QString &label, QPointF at)
{
    const bool started = performDragFromView(view, labelImage(label), at, filePath);
    if (!started)
        qInfo().noquote() << "[DragSource] JKDragHelper konnte Drag nicht starten";
    return started;
}

} // namespace jukora::ui

#include "moc_JKDragHelper.cpp"
