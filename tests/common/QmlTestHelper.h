#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QWindow>

#include <memory>

namespace jukora::test {

// Whether a layout is handed the save dialog of its window as
// `sharedSaveDialog`, the layouts with savers (and those that show them) are:
// one SharedSaveDialog, made in the window as the main window makes its own.
enum class SaveDialog { none, handedIn };

// Loads a QML file and fails the running test on any QML warning or error,
// both while the component is created and for as long as the object lives,
// and on a `var` property of the layout that holds one of our objects as the
// layout goes (an object handed over untyped).
//   QmlLoad load(QUrl("qrc:/Jukora/App/MainView.qml"), {{"store", QVariant::fromValue(&store)}});
//   ASSERT_TRUE(load.object());
class QmlLoad {
public:
    explicit QmlLoad(const QUrl &url, const QVariantMap &initialProperties = {});
    // With the save dialog of `window` handed in (SaveDialog above); without a
    // window the dialog shows nowhere. The window outlives the load.
    QmlLoad(const QUrl &url, const QVariantMap &initialProperties, SaveDialog saveDialog, QWindow *window = nullptr);
    ~QmlLoad();

    QObject *object() const { return m_object.get(); }
    // The save dialog the layout was handed; null when none was.
    QObject *saveDialog() const { return m_saveDialog.get(); }
    QQmlEngine &engine() { return *m_engine; }
    QStringList warnings() const { return m_warnings; }
    // Lets queued work (bindings, timers, deferred loading) run for a while.
    void settle(int milliseconds = 50);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    // Goes after the layout, which gives it up as its savers go.
    std::unique_ptr<QObject> m_saveDialog;
    std::unique_ptr<QObject> m_object;
    QStringList m_warnings;
    int m_sinkId = -1;
};

// A screen's layout as the DJ sees it: loaded like QmlLoad (any QML warning
// fails the test) at the given size, its root item filling a shown window of
// that size.
// The window outlives the layout, so the sheets and questions the layout
// opens in it close first.
//   QmlScreen screen(QUrl("qrc:/Jukora/Screens/Events/EventManagementView.qml"),
//                    app.layoutObjects({"settings", "session"}, {{"eventCalls", …}}), QSize(1200, 800));
//   ASSERT_TRUE(screen.root());
//   auto *view = screen.model<EventManagementView>();
//   QQuickItem *button = screen.find("saveButton");
class QmlScreen {
public:
    QmlScreen(const QUrl &url, const QVariantMap &initialProperties, QSize size,
              SaveDialog saveDialog = SaveDialog::none);

    // The layout's root item; null (and the test failed) when it did not load.
    QQuickItem *root() const { return qobject_cast<QQuickItem *>(m_load.object()); }
    QObject *object() const { return m_load.object(); }
    QQuickWindow &window() { return m_window; }
    QmlLoad &load() { return m_load; }
    QObject *saveDialog() const { return m_load.saveDialog(); }
    QStringList warnings() const { return m_load.warnings(); }
    void settle(int milliseconds = 50) { m_load.settle(milliseconds); }
    // Waits until the window is on screen (its first frame can be grabbed).
    [[nodiscard]] bool waitExposed();

    // The view object of the layout (its `model` property), or null.
    template <typename View>
    View *model() const
    {
        return object() ? object()->property("model").value<View *>() : nullptr;
    }
    // The object named objectName under the root, or null.
    template <typename T = QQuickItem>
    T *find(const QString &objectName) const
    {
        return object() ? object()->findChild<T *>(objectName) : nullptr;
    }

private:
    QQuickWindow m_window;
    QmlLoad m_load;
};

// The first shown item under `root` (depth first) with that object name, or
// the first shown button with that text; null when none is shown.
QQuickItem *visibleItemNamed(QQuickItem *root, const QString &name);
QQuickItem *visibleButtonWithText(QQuickItem *root, const QString &text);
// Every item under `root`, itself included, whose `flashing` is true (the
// flash of a held list's refused press).
QList<QQuickItem *> flashingItems(QQuickItem *root);

} // namespace jukora::test
