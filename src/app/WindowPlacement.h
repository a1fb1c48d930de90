#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWindow;

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::app {

// A window's rectangle (without its decorations) moved, and shrunk where it
// must be, so that it and its `frame` lie inside `available`, a screen's area
// without panels. The size keeps `minimum` while the area holds it.
QRect placedInside(const QRect &requested, const QRect &available, const QSize &minimum = {},
                   const QMargins &frame = {});

// The compact window's first place (its rectangle without decorations, of
// `size`), on `available`, the screen area of the main window `mainFrame` (with
// its decorations; `frame` are the decorations' margins). At the screen's top
// right while that leaves the main window free; else right beside the main
// window, or left beside it, where the screen has room for it; else, where the
// screen is wide enough for both side by side, at the screen's right edge with
// the main window moved left beside it (`mainFrame` is where the main window
// goes then: nothing of it, its sidebar and the open screen's header with
// their actions, lies under the compact window). Only on a screen too narrow
// for both, at its left edge: over the main window's sidebar, never over the
// actions at the right of the open screen (a conversation's ban and close, a
// reply's "send again").
struct CompactPlace {
    QRect compact;
    QRect mainFrame;
    bool operator==(const CompactPlace &) const = default;
};
CompactPlace compactWindowPlace(const QRect &mainFrame, const QRect &available, const QSize &size,
                                const QMargins &frame = {});

// Of the screens' available areas, the one that `rect` overlaps most; the
// first (the primary screen's) when it overlaps none. Empty without screens.
QRect availableAreaFor(const QRect &rect, const QList<QRect> &areas);

// The available areas of the screens, the primary screen's first.
QList<QRect> screenAvailableAreas();

// Where each window was last, by window id, in the preferences store
// ("windowGeometry_<id>", the text "x,y,width,height").
class WindowGeometryMemory {
public:
    explicit WindowGeometryMemory(platform::PreferencesStore &preferences) : m_preferences(preferences) {}

    std::optional<QRect> load(const QString &windowId) const;
    void save(const QString &windowId, const QRect &rect);
    // The window's rectangle when it shows one of its own (not maximised,
    // full screen or minimised).
    void remember(const QString &windowId, const QWindow &window);

    static QString keyFor(const QString &windowId);

private:
    platform::PreferencesStore &m_preferences;
};

} // namespace jukora::app
