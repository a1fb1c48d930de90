// Loopback load test of the local web service. The service runs on its own
// thread; N guests each send M requests over keep-alive connections (even
// steps a song request, odd steps a message), while one DJ console listens
// on the live channel. Prints latency percentiles and checks that every
// acknowledged write is stored and was pushed to the DJ. Traffic goes to
// 127.0.0.1 only and stops after the request budget or the time limit.
#include "service/Service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Service and clients share one process: the service runs on its own thread, while guests, DJ
// console and HTTP calls all run on the main thread's event loop. main starts the service, signs
// in, creates the event, connects the console and then releases the guests. A guest sends a step,
// waits for the whole answer, records it in the shared Totals and sends the next. Totals needs no
// lock because the guests all run on that one thread. At the end the acknowledged counts are
// compared with the stored ones and with the last lists pushed to the console.
struct Totals
{
    // Holds failed answers too, since the time is recorded before the status is looked at.
    std::vector<double> latenciesMs;
    int requestsOk = 0;
    int messagesOk = 0;
    int failures = 0;
    // Ends the run when it reaches the number of guests. A guest cut off by stop() is not counted
    // here.
    int finishedGuests = 0;
};

// One guest on one keep-alive connection, sending its requests one after another.
class Guest : public QObject
{
public:
    // The signals are connected before connectToHost(), and the first step goes out once the event
    // loop reports the connection. The Totals passed in must outlive the guest.
    Guest(int index, int budget, quint16 port, QString eventId, Totals &totals)
        : m_index(index)
        , m_budget(budget)
        , m_eventId(std::move(eventId))
        , m_totals(totals)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] { next(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // Lowering the budget to what was sent keeps next() from writing again, and abort() drops the
    // connection at once, so an answer still on its way is not counted.
    void stop()
    {
        m_budget = m_sent;
        m_socket.abort();
    }

private:
    void next()
    {
        if (m_sent >= m_budget) {
            ++m_totals.finishedGuests;
            m_socket.disconnectFromHost();
            return;
        }
        // Steps count from 0, so a budget of 5 gives three song requests (0, 2, 4) and two
        // messages (1, 3).
        const bool request = m_sent % 2 == 0;
        // Padded to four digits: guest 7 becomes load-device-0007, and the session and guest name
        // build on the same text.
        const QString device = QStringLiteral("load-device-%1").arg(m_index, 4, 10, QLatin1Char('0'));
        QJsonObject body{{"deviceId", device}, {"sessionId", device + QStringLiteral("-s")}, {"guestName", device}};
        QByteArray path = "/api/guest/events/" + m_eventId.toUtf8();
        if (request) {
            path += "/requests";
            // Guest index and step number make the title unique within a run, as with the message
            // text below, so no two writes look alike.
            body.insert("title", QStringLiteral("Song %1-%2").arg(m_index).arg(m_sent));
            body.insert("artist", QStringLiteral("Artist %1").arg(m_index));
        } else {
            path += "/messages";
            body.insert("content", QStringLiteral("Message %1-%2").arg(m_index).arg(m_sent));
        }
        // Kept for onReadyRead(), because m_sent has already moved on when the answer arrives.
        m_lastWasRequest = request;
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // A guest has one request outstanding at a time, so whatever is left in the buffer belongs
        // to the previous answer.
        m_buffer.clear();
        // Started after the JSON is built, so the latency runs from the write until the full
        // answer has been read.
        m_clock.start();
        m_socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                       + QByteArray::number(json.size()) + "\r\n\r\n" + json);
        ++m_sent;
    }

    // TCP may deliver an answer in pieces. Until it is complete this returns and keeps the bytes
    // in m_buffer for the next signal.
    void onReadyRead()
    {
        m_buffer += m_socket.readAll();
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Header names are case-insensitive, hence the lower-case copy; positions stay the same as
        // in the original. A match beyond the blank line lies in the body and does not count.
        const int at = m_buffer.toLower().indexOf("content-length:");
        if (at < 0 || at > end)
            return;
        const int lineEnd = m_buffer.indexOf("\r\n", at);
        const int length = m_buffer.mid(at + 15, lineEnd - at - 15).trimmed().toInt();
        // The 4 is the blank line's \r\n\r\n. With the headers ending at 120 and a length of 50,
        // the answer is complete at 174 bytes.
        if (m_buffer.size() < end + 4 + length)
            return;
        m_totals.latenciesMs.push_back(m_clock.nsecsElapsed() / 1e6);
        // Only 201 counts as an acknowledged write; any other status is a failure, and its step is
        // not repeated.
        if (m_buffer.startsWith("HTTP/1.1 201")) {
            (m_lastWasRequest ? m_totals.requestsOk : m_totals.messagesOk)++;
        } else {
            ++m_totals.failures;
            std::fprintf(stderr, "guest %d: %s\n", m_index, m_buffer.left(200).constData());
        }
        next();
    }

    int m_index = 0;
    int m_budget = 0;
    int m_sent = 0;
    bool m_lastWasRequest = false;
    QString m_eventId;
    Totals &m_totals;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QElapsedTimer m_clock;
};

// Sleeps until something happens (at most 20 ms, so deadlines are noticed).
void waitForEvents()
{
    // Created once, on the first call, and owned by the application object, which must therefore
    // already exist. Without its ticks the wait below could block for as long as no socket has
    // news, and the callers' time limits would go unchecked.
    static QTimer *wake = [] {
        auto *timer = new QTimer(qApp);
        timer->start(20);
        return timer;
    }();
    Q_UNUSED(wake);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Makes an HTTP call look synchronous by running the event loop until the reply is finished, so
// the console and guests are served meanwhile. The HTTP status is not examined: a reply without a
// JSON object gives an empty object, and values read from it fall back to empty or 0.
QJsonObject call(QNetworkAccessManager &net, const QString &base, const QByteArray &method, const QString &path,
                 const QJsonObject &body, const QString &token)
{
    QNetworkRequest request(QUrl(base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = net.sendCustomRequest(request, method,
                                                 body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    while (!reply->isFinished())
        waitForEvents();
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// Takes a copy because it sorts. The rank is rounded to the nearest index: for 10 values and p
// 0.5, 0.5 * 9 + 0.5 gives index 5, and p 1.0 gives the largest value.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // atoi() gives 0 for text that is not a number, which max() raises to 1, as it does negative
    // values.
    const int guests = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int perGuest = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    const int seconds = argc > 3 ? std::max(1, atoi(argv[3])) : 60;
    // The store is a file with full sync, as on a DJ's machine; "memory" skips the disk.
    const bool inMemory = argc > 4 && QByteArray(argv[4]) == "memory";
    QTemporaryDir dataDir;
    qputenv("QT_LOGGING_RULES", "default.info=false");

    // The service on its own thread, as a separate server would be.
    QThread serverThread;
    serverThread.start();
    ServiceConfig config;
    // Port 0 lets the system choose a free port; the clients below ask service->port() for the
    // real one.
    config.port = 0;
    config.devMode = true;
    config.databasePath = inMemory ? QStringLiteral(":memory:") : dataDir.filePath(QStringLiteral("service.sqlite"));
    Service *service = nullptr;
    // An anchor living on the server thread: calls queued to it run there, so the service is
    // created and later deleted on the thread it belongs to.
    QObject starter;
    starter.moveToThread(&serverThread);
    // Blocks until the lambda has run, which makes it sound to capture locals by reference and to
    // read service right afterwards.
    QMetaObject::invokeMethod(&starter, [&] {
        service = new Service(config);
        QString error;
        if (!service->start(&error)) {
            std::fprintf(stderr, "service did not start: %s\n", qPrintable(error));
            std::exit(1);
        }
    }, Qt::BlockingQueuedConnection);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(service->port());

    QNetworkAccessManager net;
    const QString email = QStringLiteral("load@example.com");
    // The three calls depend on each other: request a code, read it back through the development
    // route, then trade it for the token the event calls need.
    call(net, base, "POST", "/api/auth/otp/send", {{"email", email}}, {});
    const QString code = call(net, base, "GET", "/api/dev/otp?email=" + email, {}, {}).value("code").toString();
    const QString token = call(net, base, "POST", "/api/auth/otp/verify", {{"email", email}, {"code", code}}, {})
                              .value("accessToken").toString();
    const QString eventId = QStringLiteral("load-test");
    call(net, base, "POST", "/api/events", {{"djName", "Load"}, {"eventName", "Load"}, {"djPin", "1234"}, {"id", eventId}}, token);
    // Must be in place before the guests start, since a write turned down by a limit would be
    // counted as a failure.
    call(net, base, "PATCH", "/api/events/" + eventId + "/preferences",
         {{"maxRequestsPerGuest", 0}, {"maxVotesPerGuest", 0}, {"messageCooldownSeconds", 0}}, token);
    call(net, base, "PATCH", "/api/moderation/settings",
         {{"autoBanEnabled", false}, {"requestsPerWindow", 0}, {"messagesPerWindow", 0}, {"windowMinutes", 10},
          {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray{}}},
         token);

    // The DJ console on the live channel counts what it is told. A console
    // that falls behind gets only the latest list, so what counts is that
    // the last list it received holds every acknowledged write.
    int newRequestFrames = 0;
    int newMessageFrames = 0;
    QString lastRequests;
    QString lastMessages;
    // Skips the two-character 42 prefix and reads the array [name, payload]. A frame
    // 42["new-request",{"requests":[a,b]}] gives 2 for the key requests; an empty frame, before
    // anything was pushed, gives 0.
    auto listSize = [](const QString &frame, const char *key) {
        const QJsonArray packet = QJsonDocument::fromJson(frame.mid(2).toUtf8()).array();
        return int(packet.at(1).toObject().value(QLatin1String(key)).toArray().size());
    };
    QWebSocket console;
    // Speaks just enough Engine.IO and Socket.IO: the opening 0 is answered with 40, a ping 2 with
    // a pong 3, and the server's own 40 means connected, so the console can join the event.
    QObject::connect(&console, &QWebSocket::textMessageReceived, [&](const QString &frame) {
        if (frame.startsWith('0'))
            console.sendTextMessage(QStringLiteral("40"));
        else if (frame == QLatin1String("2"))
            console.sendTextMessage(QStringLiteral("3"));
        else if (frame.startsWith(QLatin1String("40")))
            console.sendTextMessage(QStringLiteral("42[\"join-dj\",{\"eventId\":\"%1\"}]").arg(eventId));
        else if (frame.startsWith(QLatin1String("42[\"new-request\""))) {
            ++newRequestFrames;
            lastRequests = frame;
        } else if (frame.startsWith(QLatin1String("42[\"new-message\""))) {
            ++newMessageFrames;
            lastMessages = frame;
        }
    });
    console.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/?EIO=4&transport=websocket").arg(service->port())));
    QElapsedTimer wait;
    wait.start();
    // A fixed half second for the handshake and the join, so the console is listening before the
    // first write.
    while (wait.elapsed() < 500)
        waitForEvents();

    Totals totals;
    std::vector<std::unique_ptr<Guest>> crowd;
    QElapsedTimer run;
    // Started before the guests are built, so connecting counts towards the run time and the
    // request rate.
    run.start();
    for (int i = 0; i < guests; ++i)
        crowd.push_back(std::make_unique<Guest>(i, perGuest, service->port(), eventId, totals));
    bool timedOut = false;
    while (totals.finishedGuests < guests) {
        waitForEvents();
        // Checked after every wake-up, so the limit is noticed within about 20 ms even when no
        // answers arrive.
        if (run.elapsed() > seconds * 1000) {
            timedOut = true;
            for (auto &g : crowd)
                g->stop();
            break;
        }
    }
    const double elapsedS = run.nsecsElapsed() / 1e9;

    // Let the last pushes arrive, then compare with what is stored.
    wait.restart();
    int pushedRequests = 0;
    int pushedMessages = 0;
    // Stops as soon as both lists have reached the acknowledged counts, or after 5 seconds. With
    // nothing acknowledged the loop is skipped and both counts stay 0.
    while (wait.elapsed() < 5000 && (pushedRequests < totals.requestsOk || pushedMessages < totals.messagesOk)) {
        waitForEvents();
        pushedRequests = listSize(lastRequests, "requests");
        pushedMessages = listSize(lastMessages, "messages");
    }
    const QJsonObject stats = call(net, base, "GET", "/api/events/" + eventId + "/stats", {}, {});
    const int storedRequests = stats.value("pending_count").toInt();
    const int storedMessages = stats.value("message_count").toInt();

    const size_t n = totals.latenciesMs.size();
    std::printf("service_load: %d guests x %d requests, %zu answered in %.2f s (%.0f req/s), store %s%s\n", guests,
                perGuest, n, elapsedS, n / elapsedS, inMemory ? "in memory" : "on disk", timedOut ? " [time limit reached]" : "");
    std::printf("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", percentile(totals.latenciesMs, 0.50),
                percentile(totals.latenciesMs, 0.90), percentile(totals.latenciesMs, 0.99),
                percentile(totals.latenciesMs, 1.0));
    std::printf("acknowledged: %d requests, %d messages, %d failures\n", totals.requestsOk, totals.messagesOk, totals.failures);
    std::printf("stored: %d requests, %d messages; last lists pushed to the DJ: %d requests, %d messages "
                "(in %d new-request and %d new-message frames)\n",
                storedRequests, storedMessages, pushedRequests, pushedMessages, newRequestFrames, newMessageFrames);
    // Tests for inequality, so a surplus entry is reported just like a missing one.
    const bool lost = storedRequests != totals.requestsOk || storedMessages != totals.messagesOk
        || pushedRequests != totals.requestsOk || pushedMessages != totals.messagesOk;
    std::printf("%s\n", lost ? "LOST: stored or pushed counts differ from the acknowledged writes" : "nothing lost");

    console.close();
    // Closes the guests' sockets while the service is still running and totals still exists.
    crowd.clear();
    // Has to come before quit(): once the thread's event loop has ended, nothing would run the
    // lambda and this blocking call would not return.
    QMetaObject::invokeMethod(&starter, [&] { delete service; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    // A QThread must not be destroyed while it is still running, so main waits for it to end.
    serverThread.wait();
    // Exit code 1 covers a failed answer or a reached time limit too, even when the counts agree.
    return lost || totals.failures > 0 || timedOut ? 1 : 0;
}
