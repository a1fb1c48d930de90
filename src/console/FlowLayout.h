#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace jukora::console {

// Lays its children out left to right at their own size and starts a new row
// when the next child would pass the width, like words in a paragraph. A child
// that comes first in its row never wraps, even when it is wider.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    /// The width rows wrap at; unset (infinite): one row.
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)

public:
    struct Arrangement {
        QSizeF size;
        QList<QPointF> points; // top-left corner per child
    };
    static constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();
    static Arrangement arrange(qreal availableWidth, const QList<QSizeF> &sizes, qreal spacing);

    explicit FlowLayout(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);

Q_SIGNALS:
    void spacingChanged();
    void availableWidthChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private:
    void relayout();
    void scheduleRelayout();

    qreal m_spacing = 0;
    qreal m_availableWidth = kUnbounded;
    bool m_pending = false;
};

} // namespace jukora::console
