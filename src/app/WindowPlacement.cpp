/*
 * Computes where windows may lie on the screens and keeps their last rectangles as text in the
 * preferences store. The placement functions are plain arithmetic on rectangles and touch no
 * window; screenAvailableAreas() supplies the areas, in the order availableAreaFor() relies on. In
 * WindowGeometryMemory, remember() filters by window state and hands over to save(), and load()
 * reads the same text back, refusing whatever it cannot parse in full.
 */
#include "WindowPlacement.h"

#include "platform/PreferencesStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace jukora::app {

QRect placedInside(const QRect &requested, const QRect &available, const QSize &minimum, const QMargins &frame)
{
    const QRect inner = available.marginsRemoved(frame);
    // With no usable area left inside the frame the request goes back unchanged; past this point
    // each room is at least 1, as the clamps below need.
    if (!inner.isValid())
        return requested;
    // The lower bound is cut to the room because std::clamp is undefined when it exceeds the upper
    // one. A default QSize has width -1, which counts as 1 here.
    const auto fit = [](int wanted, int least, int room) {
        // Never more than the room; the least size only while it fits.
        return std::clamp(wanted, std::min(std::max(least, 1), room), room);
    };
    const int width = fit(requested.width(), minimum.width(), inner.width());
    const int height = fit(requested.height(), minimum.height(), inner.height());
    // The width is already fitted, so the upper bound is never below the left edge. In an area
    // 1920 wide from 0, a window 400 wide wanted at 1800 lands at 1520.
    const int x = std::clamp(requested.x(), inner.left(), inner.left() + inner.width() - width);
    const int y = std::clamp(requested.y(), inner.top(), inner.top() + inner.height() - height);
    return QRect(x, y, width, height);
}

CompactPlace compactWindowPlace(const QRect &mainFrame, const QRect &available, const QSize &size,
                                const QMargins &frame)
{
    constexpr int kEdgeGap = 24;
    constexpr int kTopGap = 48;
    const int y = available.top() + kTopGap;
    const QRect topRight(available.right() - kEdgeGap - size.width(), y, size.width(), size.height());
    if (!mainFrame.isValid() || !topRight.marginsAdded(frame).intersects(mainFrame))
        return {topRight, mainFrame};
    const int outer = size.width() + frame.left() + frame.right();
    const int roomRight = available.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - available.left();
    // QRect::right() is the last pixel inside, hence the + 1: with right() 1919 and an outer width
    // of 400 the decorated window covers 1520 to 1919.
    const QRect atRightEdge(available.right() + 1 - outer + frame.left(), y, size.width(), size.height());
    if (roomRight >= outer)
        return {atRightEdge, mainFrame};
    if (roomLeft >= outer)
        return {QRect(mainFrame.left() - outer + frame.left(), y, size.width(), size.height()), mainFrame};
    if (mainFrame.width() + outer <= available.width()) {
        QRect moved = mainFrame;
        // The main window's last column becomes 1519 in that example, directly beside the compact
        // window, and the width check above keeps its left edge on the screen.
        moved.moveRight(available.right() - outer);
        return {atRightEdge, moved};
    }
    return {QRect(available.left() + frame.left(), y, size.width(), size.height()), mainFrame};
}

QRect availableAreaFor(const QRect &rect, const QList<QRect> &areas)
{
    if (areas.isEmpty())
        return {};
    QRect best = areas.first();
    qint64 bestOverlap = 0;
    for (const QRect &area : areas) {
        const QRect overlap = area.intersected(rect);
        const qint64 size = overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
        // Strictly greater, so on a tie the earlier area stays.
        if (size > bestOverlap) {
            bestOverlap = size;
            best = area;
        }
    }
    return best;
}

QList<QRect> screenAvailableAreas()
{
    QList<QRect> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    return areas;
}

QString WindowGeometryMemory::keyFor(const QString &windowId)
{
    return QStringLiteral("windowGeometry_") + windowId;
}

std::optional<QRect> WindowGeometryMemory::load(const QString &windowId) const
{
    const std::optional<QString> stored = m_preferences.text(keyFor(windowId));
    if (!stored)
        return std::nullopt;
    const QStringList parts = stored->split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Negative x and y are accepted, since a screen can lie left of or above the primary one; an
    // empty size is not.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

void WindowGeometryMemory::save(const QString &windowId, const QRect &rect)
{
    // An invalid rectangle leaves the entry stored before untouched.
    if (!rect.isValid())
        return;
    m_preferences.setText(keyFor(windowId), QStringLiteral("%1,%2,%3,%4")
                                                 .arg(rect.x())
                                                 .arg(rect.y())
                                                 .arg(rect.width())
                                                 .arg(rect.height()));
}

void WindowGeometryMemory::remember(const QString &windowId, const QWindow &window)
{
    if (window.windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    save(windowId, window.geometry());
}

} // namespace jukora::app
