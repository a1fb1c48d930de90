/*
 * Places the visible children in wrapping rows and reports the space they need as the item's
 * implicit size. arrange does the geometry alone; relayout feeds it the children's implicit sizes
 * and applies the result. Changes to the properties or the children only request a layout, and
 * requests made before the event loop runs again merge into one.
 */
#include "FlowLayout.h"

#include <QTimer>

#include <algorithm>

namespace jukora::console {

FlowLayout::Arrangement FlowLayout::arrange(qreal availableWidth, const QList<QSizeF> &sizes, qreal spacing)
{
    Arrangement out;
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    qreal totalWidth = 0;
    for (const QSizeF &size : sizes) {
        // With width 100, spacing 10 and children 40, 40 and 30 wide, the first two start at 0 and
        // 50; the third would end at 130 and wraps. The test for x > 0 keeps a too wide first
        // child from leaving an empty row above it.
        if (x > 0 && x + size.width() > availableWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        out.points.append(QPointF(x, y));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
        // x already includes the gap after the child, which does not count towards the width: 90
        // in the example above.
        totalWidth = std::max(totalWidth, x - spacing);
    }
    out.size = QSizeF(totalWidth, y + rowHeight);
    return out;
}

FlowLayout::FlowLayout(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void FlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(m_spacing, spacing))
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    scheduleRelayout();
}

void FlowLayout::setAvailableWidth(qreal width)
{
    // Compared exactly because the default is infinity: a fuzzy comparison would subtract infinity
    // from itself and find it unequal.
    if (m_availableWidth == width)
        return;
    m_availableWidth = width;
    Q_EMIT availableWidthChanged();
    scheduleRelayout();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange && data.item) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &FlowLayout::scheduleRelayout);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &FlowLayout::scheduleRelayout);
        connect(data.item, &QQuickItem::visibleChanged, this, &FlowLayout::scheduleRelayout);
        scheduleRelayout();
    } else if (change == ItemChildRemovedChange) {
        scheduleRelayout();
    }
    QQuickItem::itemChange(change, data);
}

void FlowLayout::componentComplete()
{
    QQuickItem::componentComplete();
    relayout();
}

void FlowLayout::scheduleRelayout()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout runs, so a change that the layout itself causes can request
        // another pass.
        m_pending = false;
        relayout();
    });
}

void FlowLayout::relayout()
{
    QList<QQuickItem *> children;
    QList<QSizeF> sizes;
    for (QQuickItem *child : childItems()) {
        if (!child->isVisible())
            continue;
        // Both lists grow together, so one index serves both below. Hidden children take up
        // neither room nor spacing.
        children << child;
        sizes << QSizeF(child->implicitWidth(), child->implicitHeight());
    }
    const Arrangement arrangement = arrange(m_availableWidth, sizes, m_spacing);
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->setPosition(arrangement.points.at(i));
        children[i]->setSize(sizes.at(i));
    }
    setImplicitSize(arrangement.size.width(), arrangement.size.height());
}

} // namespace jukora::console

#include "moc_FlowLayout.cpp"
