// Drives WebSocketManager for the Socket.IO conformance check
// (tests/node/live-channel-conformance.mjs): connects to the base URL and
// event given on the command line, prints every state change and decoded
// event as one JSON line on stdout, and obeys "close" and "quit" on stdin.
#include "live/WebSocketManager.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSocketNotifier>

#include <cstdio>

using namespace jukora;
using namespace jukora::live;

namespace {

// Writes one JSON object as one line of output. A harness reading the pipe splits on newlines, so
// all printing here goes through this function.
void emitLine(const QJsonObject &line)
{
    // Compact form puts no line breaks between members, and JSON escapes a newline inside a
    // string, so the one appended here is the only raw newline in the record.
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // Stdout is normally block buffered when it is a pipe, so without the flush a waiting reader
    // would see nothing until the buffer filled or the process ended.
    std::fflush(stdout);
}

// Wraps a payload in the shape shared by the event lines: a guest count of 5 becomes type "event",
// name "guest-count", value 5. State lines carry type "state" instead, which lets a reader tell
// the two apart.
void emitEvent(const char *name, const QJsonValue &value)
{
    emitLine({{"type", "event"}, {"name", QString::fromUtf8(name)}, {"value", value}});
}

// Keeps the order of the list, and an empty list becomes an empty array rather than null.
QJsonArray requestsJson(const QList<MusicRequest> &requests)
{
    QJsonArray out;
    for (const MusicRequest &r : requests) {
        QJsonObject o {{"id", r.id},
                       {"trackId", r.trackId},
                       {"title", r.title},
                       {"artist", r.artist},
                       {"bpm", r.bpm},
                       {"keyNotation", r.keyNotation},
                       {"voteCount", r.voteCount},
                       {"status", toWire(r.status)},
                       {"createdAt", r.createdAt},
                       {"guestName", r.guestName}};
        // The key is left out when there is no confirmation time, so a reader must test for its
        // presence instead of comparing with null.
        if (r.confirmedAt)
            o.insert("confirmedAt", *r.confirmedAt);
        out.append(o);
    }
    return out;
}

// Unlike a request, a message has no optional key here: each object carries the same nine keys,
// whatever their values.
QJsonArray messagesJson(const QList<GuestMessage> &messages)
{
    QJsonArray out;
    for (const GuestMessage &m : messages) {
        out.append(QJsonObject {{"id", m.id},
                                {"content", m.content},
                                {"isRead", m.isRead},
                                {"createdAt", m.createdAt},
                                {"guestName", m.guestName},
                                {"sessionId", m.sessionId},
                                {"deviceId", m.deviceId},
                                {"isDjReply", m.isDjReply},
                                {"messageType", m.messageType}});
    }
    return out;
}

} // namespace

// Returns 2 for wrong arguments or an unusable stdin, otherwise the event loop's result, which is
// 0 after a quit.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    log::installHandler();
    const QStringList args = app.arguments();
    // The list includes the program name, so 3 means exactly two real arguments.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: live_conformance_client <server base URL> <event id>\n");
        return 2;
    }

    WebSocketManager manager;
    // The handlers are connected before open() is called at the end, so no early state change is
    // missed. This one reads the state back from the manager when the signal arrives.
    QObject::connect(&manager, &WebSocketManager::stateChanged, [&] {
        const ConnectionState state = manager.state();
        // The enumerator's own name is printed, for example "error" for Kind::error, so renaming
        // an enumerator changes the output the check reads.
        QJsonObject line {{"type", "state"},
                          {"state", QString::fromLatin1(QMetaEnum::fromType<ConnectionState::Kind>().valueToKey(int(state.kind())))},
                          {"reconnectAttempts", manager.reconnectAttempts()}};
        if (state.is(ConnectionState::Kind::error))
            line.insert("error", state.errorText());
        emitLine(line);
    });
    QObject::connect(&manager, &WebSocketManager::requestsUpdated, [](const QString &, const QList<MusicRequest> &r) {
        emitEvent("requests-updated", requestsJson(r));
    });
    QObject::connect(&manager, &WebSocketManager::newRequest,
                     [](const QString &, const QList<MusicRequest> &r) { emitEvent("new-request", requestsJson(r)); });
    QObject::connect(&manager, &WebSocketManager::newMessage,
                     [](const QString &, const QList<GuestMessage> &m) { emitEvent("new-message", messagesJson(m)); });
    QObject::connect(&manager, &WebSocketManager::guestCountChanged,
                     [](const QString &, qint64 n) { emitEvent("guest-count", n); });
    QObject::connect(&manager, &WebSocketManager::nowPlayingChanged, [](const QString &, const NowPlayingInfo &info) {
        emitEvent("now-playing", QJsonObject {{"trackTitle", info.trackTitle}, {"trackArtist", info.trackArtist}, {"updatedAt", info.updatedAt}});
    });
    QObject::connect(&manager, &WebSocketManager::preferencesUpdated,
                     [](const QString &, const QJsonObject &o) { emitEvent("preferences-updated", o); });
    QObject::connect(&manager, &WebSocketManager::contestUpdated, [](const QJsonObject &o) { emitEvent("contest-updated", o); });
    QObject::connect(&manager, &WebSocketManager::contestWinner, [](const QJsonObject &o) { emitEvent("contest-winner", o); });
    QObject::connect(&manager, &WebSocketManager::contestEntry, [](const QJsonObject &o) { emitEvent("contest-entry", o); });
    QObject::connect(&manager, &WebSocketManager::adShow, [](const QJsonObject &o) { emitEvent("ad-show", o); });
    // This signal has no payload; an explicit null keeps the line in the same shape as the other
    // events.
    QObject::connect(&manager, &WebSocketManager::adHide, [] { emitEvent("ad-hide", QJsonValue::Null); });

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        // Trimming removes the line ending, so "close" matches with either newline style.
        const QByteArray command = input.readLine().trimmed();
        if (command == "close") {
            // Closing does not end the process, so state changes that follow are still printed
            // until "quit" arrives.
            manager.close();
        } else if (command == "quit" || command.isEmpty()) {
            // At the end of input readLine() returns nothing, so a harness that goes away also
            // ends the client. A blank line has the same effect.
            app.quit();
        }
    });

    manager.open(args.at(1), args.at(2));
    return app.exec();
}
