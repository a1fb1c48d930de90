#pragma once

// The export of the active event's confirmed requests to the DJ program, and
// afterwards, when the DJ agrees (the alerts' question), marking the exported
// requests played. The outcome goes to the screen's lines while the screen lives.

#include "events/EventAlerts.h"

#include "live/RequestDesk.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace jukora::events {

class EventExport : public QObject {
    Q_OBJECT

public:
    // `show` puts an outcome on the screen's success and error lines; the
    // alerts ask whether to mark the exported requests played.
    using ShowLines = std::function<void(const QString &success, const QString &error)>;
    EventExport(EventAlerts &alerts, ShowLines show, QObject *parent);

    bool isRunning() const { return m_running; }
    // Exports the confirmed requests `requests` holds; nothing while one runs.
    void start(live::RequestDesk *requests);
    // The question's yes: the exported requests still confirmed are marked played.
    void confirmReset(live::RequestDesk *requests);

Q_SIGNALS:
    void runningChanged();

private:
    QCoro::Task<> run(QPointer<live::RequestDesk> requests);
    static QCoro::Task<> markPlayed(QPointer<live::RequestDesk> desk, QList<qint64> ids);
    void setRunning(bool running);

    EventAlerts &m_alerts;
    ShowLines m_show;
    bool m_running = false;
};

} // namespace jukora::events
