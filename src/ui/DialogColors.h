#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The parts of Qt's own file and folder dialogs (the ones drawn in the window
// when the desktop offers none) that do not draw with the palette: the folder
// path bar paints its background white in every palette, so in the dark theme
// its folder names (in the palette's light button text) could not be read.
// Each path bar that shows on the window's pop-up layer gets the palette's
// field colour (base) behind its names, again whenever its palette changes
// with the theme. The dialogs also open wider than their own 600 (within the
// window), so their file name field shows a long name whole. A window holds
// one: DialogColors { window: window }.
class DialogColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using QObject::QObject;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

Q_SIGNALS:
    void windowChanged();

private Q_SLOTS:
    // A path bar's palette changed (the theme did): paints it again.
    void repaintSender();

private:
    // The pop-up layer is made with the window's first pop-up.
    void findOverlay();
    void paintOverlay();
    void visit(QQuickItem *item);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    QPointer<QQuickItem> m_overlay;
};

} // namespace jukora::ui
