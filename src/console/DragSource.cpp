/*
 * Holds a track's file path and labels and runs a file drag for them through one callback that is
 * shared by the whole process. The path is rewritten once, when it is set, so the file check and
 * the drag both work on the rewritten form. startDrag raises the dragging flag, checks the file,
 * paints the preview and passes it with the path to the callback, then lowers the flag again.
 */
#include "DragSource.h"

#include "platform/HomeDirectory.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace jukora::console {

namespace {

// The local static is built on first use, so setPerformer does not depend on the initialization
// order of other statics. It stays empty until a performer is installed.
DragSource::Performer &performer()
{
    static DragSource::Performer instance;
    return instance;
}

} // namespace

void DragSource::setPerformer(Performer value)
{
    performer() = std::move(value);
}

DragSource::DragSource(QObject *parent)
    : QObject(parent)
{
}

void DragSource::setFilePath(const QString &path)
{
    // The comparison below uses the rewritten path, so setting the cloud form after its
    // "/Dropbox/" form emits no signal.
    const QString rewritten = path.isEmpty() ? path : legacyDropboxPath(path, platform::realHomeDirectory());
    if (m_filePath == rewritten)
        return;
    m_filePath = rewritten;
    Q_EMIT filePathChanged();
}

void DragSource::setDragging(bool value)
{
    if (m_isDragging == value)
        return;
    m_isDragging = value;
    Q_EMIT isDraggingChanged();
}

QString DragSource::legacyDropboxPath(const QString &path, const QString &home)
{
    if (home.isEmpty())
        return path;
    // The closing slash belongs to the prefix, so a sibling folder such as "Dropbox-old" is not
    // rewritten. With home "/Users/a", "/Users/a/Library/CloudStorage/Dropbox/x.mp3" becomes
    // "/Users/a/Dropbox/x.mp3".
    const QString cloudRoot = home + QStringLiteral("/Library/CloudStorage/Dropbox/");
    if (!path.startsWith(cloudRoot))
        return path;
    return home + QStringLiteral("/Dropbox/") + path.mid(cloudRoot.size());
}

QString DragSource::previewLabel(const QString &artist, const QString &title)
{
    const QString label = artist + QStringLiteral(" – ") + title;
    if (label.size() <= kLabelLimit)
        return label;
    return label.left(kLabelLimit) + QChar(0x2026);
}

QImage DragSource::makeDragPreviewImage(const QString &label)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    // The 44 extra points are 28 before the text, where the note sits, and 16 after it. A text 100
    // wide gives a plate of 144; from 256 on the cap of 300 holds.
    const qreal width = std::min(metrics.horizontalAdvance(label) + 20 + 24, qreal(kMaxPreviewWidth));
    const qreal height = metrics.height() + 12;
    QImage image(QSizeF(width, height).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show in the corners outside the rounded
    // plate.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.92f));
    painter.drawRoundedRect(QRectF(0, 0, width, height), 6, 6);
    // A music note, drawn as a glyph; fonts without it simply leave it out.
    QFont note = font;
    note.setPixelSize(12);
    painter.setFont(note);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8f));
    painter.drawText(QRectF(10, 0, 16, height), Qt::AlignVCenter | Qt::AlignLeft, QString(QChar(0x266A)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(28, 0, width - 28, height), Qt::AlignVCenter | Qt::AlignLeft, label);
    return image;
}

bool DragSource::startDrag(QQuickItem *view, QPointF pointer)
{
    if (m_filePath.isEmpty() || m_isDragging)
        return false;
    setDragging(true);
    // Only tells whether the file exists, since the canonical path of a missing file is empty. The
    // performer still gets m_filePath, with its links unresolved.
    const QString target = QFileInfo(m_filePath).canonicalFilePath();
    if (target.isEmpty()) { // no file behind the path, links resolved
        setDragging(false);
        return false;
    }
    const QImage image = makeDragPreviewImage(previewLabel(m_trackArtist, m_trackTitle));
    const QPointF origin(pointer.x() - image.width() / 2.0, pointer.y() - image.height() / 2.0);
    // An empty std::function throws when called, so it is tested first.
    const bool started = performer() && performer()(view, image, origin, m_filePath);
    if (!started)
        qInfo().noquote() << "[DragSource] JKDragHelper konnte Drag nicht starten";
    setDragging(false);
    return started;
}

} // namespace jukora::console

#include "moc_DragSource.cpp"
