#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace jukora::log {

// Every component logs one plain line per event, opened by its name in brackets:
//   qInfo().noquote() << "[AppStore] connecting to" << id;
// The handler installed here prints those lines as they are (no category, no
// decoration) and hands them to any sink that listens, e.g. a test.

using Sink = std::function<void(QtMsgType, const QString &)>;

// Installs the raw-line message handler for the process. Safe to call twice.
void installHandler();

// Adds a sink that sees every line; returns an id for removeSink.
int addSink(Sink sink);
void removeSink(int id);

// Collects log lines while it lives (tests use it to check what was logged).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const;   // any line containing text
    void clear();

private:
    int m_sinkId = -1;
    QStringList m_lines;
};

} // namespace jukora::log
