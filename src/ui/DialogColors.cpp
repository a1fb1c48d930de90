#include "DialogColors.h"

#include <QColor>
#include <QVariant>

#include <algorithm>

namespace jukora::ui {

namespace {

// The path bar's background in the bar's own palette's field colour.
void paintPathBar(QQuickItem *bar)
{
    auto *background = bar->property("background").value<QQuickItem *>();
    auto *palette = bar->property("palette").value<QObject *>();
    if (!background || !palette)
        return;
    const QColor base = palette->property("base").value<QColor>();
    if (base.isValid() && background->property("color").value<QColor>() != base)
        background->setProperty("color", base);
}

// The width Qt's own file and folder dialogs take, within the window: their
// own 600 leaves their name field 200 wide, where a proposed name such as
// "Jukora-QR-Sommerfest Müller & Co-2026-12-17.png" shows only its end.
constexpr qreal kDialogWidth = 880;
constexpr qreal kWindowMargin = 24;

void widenDialog(QObject *dialog, const QQuickWindow *window)
{
    const qreal width = std::min(kDialogWidth, window->width() - 2 * kWindowMargin);
    if (width > dialog->property("width").toReal())
        dialog->setProperty("width", width);
}

} // namespace

void DialogColors::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_root)
        disconnect(m_root, nullptr, this, nullptr);
    if (m_overlay)
        disconnect(m_overlay, nullptr, this, nullptr);
    m_window = window;
    m_root = nullptr;
    m_overlay = nullptr;
    if (m_window) {
        m_root = m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem() : m_window->contentItem();
        connect(m_root, &QQuickItem::childrenChanged, this, &DialogColors::findOverlay);
        findOverlay();
    }
    Q_EMIT windowChanged();
}

void DialogColors::findOverlay()
{
    if (m_overlay || !m_root)
        return;
    for (QQuickItem *child : m_root->childItems()) {
        if (child->inherits("QQuickOverlay")) {
            m_overlay = child;
            // A dialog's pop-up joins the layer when it opens.
            connect(m_overlay, &QQuickItem::childrenChanged, this, &DialogColors::paintOverlay);
            paintOverlay();
            return;
        }
    }
}

void DialogColors::paintOverlay()
{
    if (m_overlay)
        visit(m_overlay);
}

void DialogColors::visit(QQuickItem *item)
{
    // A pop-up's item is the child of its pop-up.
    if (QObject *popup = item->parent();
        popup && m_window && (popup->inherits("QQuickFileDialogImpl") || popup->inherits("QQuickFolderDialogImpl")))
        widenDialog(popup, m_window);
    if (item->inherits("QQuickFolderBreadcrumbBar")) {
        paintPathBar(item);
        // Once per bar: its palette follows the theme while the dialog stays.
        if (!item->property("jukoraDialogColors").toBool()) {
            item->setProperty("jukoraDialogColors", true);
            connect(item, SIGNAL(paletteChanged()), this, SLOT(repaintSender()));
        }
        return;
    }
    for (QQuickItem *child : item->childItems())
        visit(child);
}

void DialogColors::repaintSender()
{
    if (auto *bar = qobject_cast<QQuickItem *>(sender()))
        paintPathBar(bar);
}

} // namespace jukora::ui

#include "moc_DialogColors.cpp"
