#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora::console {

// Turns a drag on a compact row into a file drag of its track, as if the file
// were dragged from the file manager: copy only, with a small preview of
// "artist – title". The trailing 40 points of the row take no part.
class DragSource : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DragSourceModel)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY filePathChanged)
    Q_PROPERTY(QString trackTitle MEMBER m_trackTitle NOTIFY labelChanged)
    Q_PROPERTY(QString trackArtist MEMBER m_trackArtist NOTIFY labelChanged)
    Q_PROPERTY(qreal trailingPassthroughWidth READ trailingPassthroughWidth CONSTANT)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY isDraggingChanged)

public:
    static constexpr qreal kTrailingPassthroughWidth = 40;
    static constexpr int kLabelLimit = 40;
    static constexpr int kMaxPreviewWidth = 300;

    // Runs the platform's drag: the view, the preview, the preview's origin in
    // the view, and the file. True once the drag ran.
    using Performer = std::function<bool(QQuickItem *, const QImage &, QPointF, const QString &)>;
    // The application installs the shared drag helper; without one a drag
    // reports that it could not start.
    static void setPerformer(Performer performer);

    explicit DragSource(QObject *parent = nullptr);

    QString filePath() const { return m_filePath; }
    // Takes the path through the legacy Dropbox rewrite.
    void setFilePath(const QString &path);
    qreal trailingPassthroughWidth() const { return kTrailingPassthroughWidth; }
    bool isDragging() const { return m_isDragging; }

    // A path under home + "/Library/CloudStorage/Dropbox/" moves to the same
    // rest under home + "/Dropbox/"; anything else stays.
    static QString legacyDropboxPath(const QString &path, const QString &home);
    // "artist – title", cut to 40 characters and "…".
    static QString previewLabel(const QString &artist, const QString &title);
    // The label on a dark rounded plate with a music note: text width + 44
    // wide (at most 300), text height + 12 high.
    static QImage makeDragPreviewImage(const QString &label);
    // Whether a press at x of a row this wide belongs to the drag source.
    Q_INVOKABLE bool takesPress(qreal x, qreal width) const { return x <= width - kTrailingPassthroughWidth; }

    // The first move with the button held: starts the drag from `view` with
    // the preview centred under `pointer` (view coordinates).
    Q_INVOKABLE bool startDrag(QQuickItem *view, QPointF pointer);
    Q_INVOKABLE void released() { setDragging(false); }

Q_SIGNALS:
    void filePathChanged();
    void labelChanged();
    void isDraggingChanged();

private:
    void setDragging(bool value);

    QString m_filePath;
    QString m_trackTitle;
    QString m_trackArtist;
    bool m_isDragging = false;
};

} // namespace jukora::console
