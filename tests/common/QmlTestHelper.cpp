/*
 * Loads QML layouts for tests and turns QML warnings, load errors and untyped object hand-overs
 * into GoogleTest failures. QmlLoad gathers warnings from the engine's signal and from a log sink
 * in one list while the layout lives, and reports that list in its destructor. QmlScreen adds a
 * window of a given size and puts the loaded root item into it. The free functions at the end walk
 * the item tree to find items by name, text or state.
 */
#include "QmlTestHelper.h"
#include "Waits.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlError>
#include <QTest>

#include <gtest/gtest.h>

namespace jukora::test {

namespace {

// The properties a layout declares `var` that hold one of our objects: an
// object handed in, or passed on, untyped, where neither the compiler nor
// qmllint sees what is read off it.
QStringList objectsHeldAsVar(QObject *root)
{
    QStringList found;
    // findChildren() leaves out the root itself, so it is put in first.
    QList<QObject *> objects {root};
    objects += root->findChildren<QObject *>();
    for (QObject *object : std::as_const(objects)) {
        // The parts a layout declared come first in the chain, C++ types after them.
        for (const QMetaObject *meta = object->metaObject(); meta && QByteArrayView(meta->className()).contains("_QML");
             meta = meta->superClass()) {
            // Starting at propertyOffset() skips inherited properties, so each one is reported
            // once, under the type that declares it.
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                if (property.metaType() != QMetaType::fromType<QVariant>())
                    continue;
                const QVariant value = property.read(object);
                // A var may hold a number, a string or a list; only values stored as a QObject
                // pointer go on to the class check.
                if (!(value.metaType().flags() & QMetaType::PointerToQObject))
                    continue;
                const QObject *held = value.value<QObject *>();
                if (held && QByteArrayView(held->metaObject()->className()).startsWith("jukora::"))
                    found.append(QStringLiteral("%1.%2 holds a %3 as var: declare it as that type")
                                     .arg(QString::fromLatin1(meta->className()), QString::fromLatin1(property.name()),
                                          QString::fromLatin1(held->metaObject()->className())));
            }
        }
    }
    return found;
}

} // namespace

QmlLoad::QmlLoad(const QUrl &url, const QVariantMap &initialProperties)
    : QmlLoad(url, initialProperties, SaveDialog::none)
{
}

QmlLoad::QmlLoad(const QUrl &url, const QVariantMap &initialProperties, SaveDialog saveDialog, QWindow *window)
    : m_engine(std::make_unique<QQmlEngine>())
{
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // With this output on, the engine would also send its warnings through the message handler,
    // and the sink below could list them a second time.
    m_engine->setOutputWarningsToStandardError(false);
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(), [this](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            m_warnings.append(error.toString());
    });
    // Some warnings only reach the message handler (e.g. from JS console.warn).
    m_sinkId = log::addSink([this](QtMsgType type, const QString &line) {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            // Only lines that point to a QML source count, so a warning from plain C++ code does
            // not fail the test.
            if (line.contains(QLatin1String("qrc:/")) || line.contains(QLatin1String(".qml")) || line.startsWith(QLatin1String("qml:")))
                m_warnings.append(line);
        }
    });

    QVariantMap properties = initialProperties;
    if (saveDialog == SaveDialog::handedIn) {
        // As the main window declares its own: a SharedSaveDialog of the window.
        QQmlComponent made(m_engine.get(), QUrl(QStringLiteral("qrc:/Jukora/Ui/SharedSaveDialog.qml")));
        if (made.isReady())
            m_saveDialog.reset(
                made.createWithInitialProperties({{QStringLiteral("parentWindow"), QVariant::fromValue(window)}}));
        // Covers both a component that is not ready and a creation that failed. object() then
        // stays null, and the destructor still removes the sink.
        if (!m_saveDialog) {
            ADD_FAILURE() << "The save dialog could not be made: " << made.errorString().toStdString();
            return;
        }
        properties.insert(QStringLiteral("sharedSaveDialog"), QVariant::fromValue(m_saveDialog.get()));
    }

    QQmlComponent component(m_engine.get(), url);
    if (component.isError()) {
        for (const QQmlError &error : component.errors())
            ADD_FAILURE() << "QML error: " << error.toString().toStdString();
        return;
    }
    m_object.reset(component.createWithInitialProperties(properties));
    // An object the layout could not take (another type in a typed
    // property's place) is an error even though the layout was made.
    for (const QQmlError &error : component.errors())
        ADD_FAILURE() << "QML error: " << error.toString().toStdString();
    if (!m_object)
        ADD_FAILURE() << "QML component could not be created: " << url.toString().toStdString();
    // Runs queued work once, so that object() is handed out after the first round of deferred
    // bindings and loading.
    settle(0);
}

QmlLoad::~QmlLoad()
{
    // Work still queued may set properties or warn, so it runs before the var check and the
    // report.
    settle(0);
    if (m_object) {
        for (const QString &untyped : objectsHeldAsVar(m_object.get()))
            ADD_FAILURE() << "QML hand-over: " << untyped.toStdString();
    }
    // The layout and then the dialog go while both collectors still listen, so warnings raised
    // during their destruction are in the list reported next.
    m_object.reset();
    m_saveDialog.reset();
    for (const QString &warning : std::as_const(m_warnings))
        ADD_FAILURE() << "QML warning: " << warning.toStdString();
    // The sink's lambda captures this, so it has to be gone before the members are.
    log::removeSink(m_sinkId);
}

void QmlLoad::settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The body runs at least once: settle(0) makes one pass over the pending events, while
    // settle(50) repeats passes of up to 10 ms until 50 ms have gone by.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < milliseconds);
}

namespace {

// The layout is made at the window's size, so what it lays out once when it
// is complete sees the size it is shown at.
QVariantMap sizedProperties(QVariantMap properties, QSize size)
{
    // insert() replaces a width or height the caller passed, so the window's size wins.
    properties.insert(QStringLiteral("width"), size.width());
    properties.insert(QStringLiteral("height"), size.height());
    return properties;
}

} // namespace

// m_window is declared before m_load and so is already built when its address goes to the save
// dialog.
QmlScreen::QmlScreen(const QUrl &url, const QVariantMap &initialProperties, QSize size, SaveDialog saveDialog)
    : m_load(url, sizedProperties(initialProperties, size), saveDialog, &m_window)
{
    m_window.resize(size);
    if (QQuickItem *item = root()) {
        // This sets only the visual parent, which makes the item show in the window; m_load still
        // owns it.
        item->setParentItem(m_window.contentItem());
        item->setSize(QSizeF(size));
    } else if (m_load.object()) {
        // Reached only when an object was made but is no QQuickItem. When nothing was made,
        // QmlLoad has already failed the test.
        ADD_FAILURE() << "QML root is not an item: " << url.toString().toStdString();
    }
    m_window.show();
}

bool QmlScreen::waitExposed()
{
    return QTest::qWaitForWindowExposed(&m_window, jukora::test::kGiveUpMs);
}

QQuickItem *visibleItemNamed(QQuickItem *root, const QString &name)
{
    // The root itself is not compared. isVisible() is false for an item under a hidden parent too,
    // so skipping a hidden child with its whole subtree loses no shown item.
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = visibleItemNamed(child, name))
            return found;
    }
    return nullptr;
}

QList<QQuickItem *> flashingItems(QQuickItem *root)
{
    QList<QQuickItem *> flashing;
    // An item without the property gives an invalid QVariant, which reads as false. Hidden items
    // are searched as well, unlike in the two lookups by name and text.
    if (root->property("flashing").toBool())
        flashing << root;
    for (QQuickItem *child : root->childItems())
        flashing << flashingItems(child);
    return flashing;
}

QQuickItem *visibleButtonWithText(QQuickItem *root, const QString &text)
{
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        // The check goes by class name because Qt declares QQuickAbstractButton only in private
        // headers. The text must match exactly.
        if (child->inherits("QQuickAbstractButton") && child->property("text").toString() == text)
            return child;
        if (QQuickItem *found = visibleButtonWithText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace jukora::test
