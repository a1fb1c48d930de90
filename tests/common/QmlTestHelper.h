#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace jukora::test {

// Loads a QML file and fails the running test on any QML warning or error,
// both while the component is created and for as long as the object lives.
//   QmlLoad load(QUrl("qrc:/Jukora/App/MainView.qml"), {{"store", QVariant::fromValue(&store)}});
//   ASSERT_TRUE(load.object());
class QmlLoad {
public:
    explicit QmlLoad(const QUrl &url, const QVariantMap &initialProperties = {});
    ~QmlLoad();

    QObject *object() const { return m_object.get(); }
    QQmlEngine &engine() { return *m_engine; }
    QStringList warnings() const { return m_warnings; }
    // Lets queued work (bindings, timers, deferred loading) run for a while.
    void settle(int milliseconds = 50);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_object;
    QStringList m_warnings;
    int m_sinkId = -1;
};

} // namespace jukora::test
