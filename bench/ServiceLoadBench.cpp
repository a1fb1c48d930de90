// A venue evening against the local web service:
//
//   scripts/bench bench_service_load                         300 guests, 10 minutes
//   scripts/bench bench_service_load --seconds 20 --guests 50
//
// The service runs as a process of its own (this program started again with
// --serve), in venue mode: the DJ's side listens on 127.0.0.1, the venue side
// on 127.0.100.1. Linux routes all of 127/8 to the loopback interface, so
// that address needs no alias, and a connection to it is the venue side for
// the service exactly as the venue network's address is: only guest routes,
// and the connection sharing counts the guests' own addresses. Each guest
// binds its sockets to an address of its own (127.0.0.2, 127.0.0.3, … on to
// 127.0.1.x), so the service sees one peer per phone.
//
// Each guest does what the guest page does: it loads the page and its script
// and style, reads the event and its conversation, joins the live channel
// (Engine.IO over WebSocket, framed here by hand so the socket can be bound
// to the guest's address) and reads the event again on every
// "requests-changed", "event-changed" and "now-playing"; after each of its own
// writes it reads the event or the conversation again. Between songs the room
// is quiet (a guest acts about once in ten minutes); when the DJ's app reports
// a new song, most guests act within the burst window: a song request (some
// songs are asked for by many, which the service counts as votes), a vote on
// an open request or a message.
//
// The DJ side is the app's own: an AppStore signed in by e-mail code through
// the AuthStore, connected to the event through its client and live channel,
// with fakes for the DJ programs and other neighbours. Live latency is from
// the moment a guest has a write acknowledged to the moment the AppStore's
// request or message list holds it (0 when the list had it first).
//
// The parent pins itself and the service to different CPUs when it may run
// on two or more (the service takes the first). Goals, printed with pass or
// fail: guest route p99 < 100 ms, live update p99 < 500 ms, no acknowledged
// write missing from the store or the DJ's lists, service peak RSS < 200 MB.
// --writes-only makes only the last two decide the exit code (the quick run
// ctest makes on the unoptimised build, where times say nothing).

#include "AppStoreFakes.h"
#include "TestPreferences.h"

#include "live/AppStore.h"
#include "live/EventServiceApi.h"
#include "model/SavedEvent.h"
#include "platform/SecretBackend.h"
#include "service/Service.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace jukora;
using namespace jukora::live;

namespace {

constexpr quint32 kFirstGuestAddress = (127u << 24) | 2u; // 127.0.0.2
const char *const kVenueAddress = "127.0.100.1";
const char *const kEventId = "venue-night";
const char *const kDjEmail = "dj@example.com";
constexpr int kCatalogue = 400; // songs the crowd picks from

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void raiseFileLimit()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

QList<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> cpus;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (CPU_ISSET(i, &set))
                cpus << i;
        }
    }
    return cpus;
}

void pinTo(const QList<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof(set), &set);
}

// ---- The service process ------------------------------------------------------

int serve(const QStringList &args)
{
    raiseFileLimit();
    const int cpu = args.indexOf(QStringLiteral("--cpu"));
    if (cpu >= 0 && cpu + 1 < args.size())
        pinTo({args.at(cpu + 1).toInt()});
    const QString dir = args.at(args.indexOf(QStringLiteral("--serve")) + 1);
    ServiceConfig config;
    config.port = 0;
    config.bindAddress = QHostAddress(QHostAddress::LocalHost);
    config.venueAddress = QHostAddress(QString::fromLatin1(kVenueAddress));
    config.devMode = true;
    config.databasePath = QDir(dir).filePath(QStringLiteral("service.sqlite"));
    Service service(config);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(error));
        return 1;
    }
    QFile port(QDir(dir).filePath(QStringLiteral("port")));
    if (!port.open(QIODevice::WriteOnly) || port.write(QByteArray::number(service.port())) <= 0)
        return 1;
    port.close();
    return QCoreApplication::exec();
}

struct ProcessFigures {
    double peakRssMb = 0;
    double rssMb = 0;
    double cpuSeconds = 0;
    double waitSeconds = 0; // ready to run but waiting for a CPU (all threads)
};

ProcessFigures figuresOf(qint64 pid)
{
    ProcessFigures out;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmHWM:")
                out.peakRssMb = parts[1].toDouble() / 1024;
            else if (parts.size() >= 2 && parts[0] == "VmRSS:")
                out.rssMb = parts[1].toDouble() / 1024;
        }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis; utime and stime are 14 and 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            out.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
    }
    // Each thread's run-queue wait (the second figure of its schedstat), in ns.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
            if (fields.size() >= 2)
                out.waitSeconds += fields[1].toDouble() / 1e9;
        }
    }
    return out;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("?");
}

// ---- Figures ------------------------------------------------------------------

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// An acknowledged write: a new request (level 0), a vote that brought the
// request to `level` votes, or a message.
struct Ack {
    enum Kind { Request, Vote, Message } kind = Request;
    qint64 id = 0;
    qint64 level = 0;
    double atMs = 0;
};

struct CrowdFigures {
    std::map<QString, std::vector<double>> latencies; // per route
    std::map<QString, int> refusals;                  // "route status"
    std::vector<Ack> acks;
    int newRequests = 0;
    int votes = 0; // votes and requests counted as votes
    int messages = 0;
    int liveJoins = 0;
    int liveDrops = 0;
    int connectionErrors = 0;
    int actions = 0;
};

// ---- One guest's phone --------------------------------------------------------

class Crowd;

class Phone : public QObject {
public:
    Phone(Crowd &crowd, int index, quint16 port);
    void arrive();
    void songChanged(); // the guest saw the new song on the page
    void quietAction(); // something between songs
    void stop();
    int pendingCalls() const { return int(m_queue.size()) + (m_inFlight ? 1 : 0); }

private:
    struct Call {
        QString route;
        QByteArray method;
        QByteArray path;
        QByteArray body;
        std::function<void(int, const QByteArray &)> done;
        int attempts = 0;
    };

    void call(QString route, QByteArray method, QByteArray path, QByteArray body = {},
              std::function<void(int, const QByteArray &)> done = {});
    void sendNext();
    void writeCall();
    void onHttpData();
    void onHttpClosed();
    void finishCall(int status, const QByteArray &body);

    void openLive();
    void onLiveData();
    void onLiveText(const QByteArray &text);
    void sendLive(const QByteArray &text, quint8 opcode = 0x1);

    void refresh();
    void refreshConversation();
    void act();
    void request();
    void vote();
    void message();
    QByteArray guestBody(QJsonObject body) const;

    Crowd &m_crowd;
    int m_index;
    quint16 m_port;
    QHostAddress m_address;
    QString m_deviceId;
    QString m_sessionId;
    QString m_name;
    std::mt19937 m_random;
    bool m_stopped = false;

    QTcpSocket *m_http = nullptr;
    std::deque<Call> m_queue;
    std::optional<Call> m_inFlight;
    QByteArray m_httpBuffer;
    double m_sentAt = 0;

    QTcpSocket *m_live = nullptr;
    bool m_upgraded = false;
    bool m_liveLost = false;
    double m_liveOpenedAt = 0;
    QByteArray m_liveBuffer;
    QByteArray m_fragment;

    QByteArray m_lastOverview; // parsed only when a vote needs it
    QSet<int> m_askedSongs;
    QSet<qint64> m_mine;
};

class Crowd : public QObject {
public:
    Crowd(int guests, quint16 port, double rampSeconds, double burstSeconds, double quietMinutes, quint32 seed)
        : m_guests(guests), m_port(port), m_rampMs(rampSeconds * 1000), m_burstMs(burstSeconds * 1000),
          m_quietMeanMs(quietMinutes * 60'000), m_seed(seed)
    {
    }

    // On the crowd's thread.
    void start()
    {
        std::mt19937 random(m_seed);
        for (int i = 0; i < m_guests; ++i) {
            m_phones.push_back(std::make_unique<Phone>(*this, i, m_port));
            Phone *phone = m_phones.back().get();
            const int at = int(std::uniform_real_distribution<double>(0, m_rampMs)(random));
            QTimer::singleShot(at, phone, [phone] { phone->arrive(); });
        }
    }

    // Stops new actions; the calls under way finish.
    void stopActing() { m_acting = false; }
    bool acting() const { return m_acting; }
    int pendingCalls() const
    {
        int n = 0;
        for (const auto &phone : m_phones)
            n += phone->pendingCalls();
        return n;
    }
    void stopAll()
    {
        for (const auto &phone : m_phones)
            phone->stop();
    }
    void finish() { m_phones.clear(); }

    double burstMs() const { return m_burstMs; }
    double quietMeanMs() const { return m_quietMeanMs; }
    quint32 seed() const { return m_seed; }

    CrowdFigures figures;                // written on the crowd's thread, read after it stopped
    std::atomic<int> acked {0};          // for the progress line
    std::atomic<int> joined {0};

private:
    int m_guests;
    quint16 m_port;
    double m_rampMs;
    double m_burstMs;
    double m_quietMeanMs;
    quint32 m_seed;
    bool m_acting = true;
    std::vector<std::unique_ptr<Phone>> m_phones;
};

Phone::Phone(Crowd &crowd, int index, quint16 port)
    : m_crowd(crowd), m_index(index), m_port(port), m_address(kFirstGuestAddress + quint32(index)),
      m_random(crowd.seed() * 7919u + quint32(index))
{
    m_deviceId = QStringLiteral("phone-%1-device").arg(index, 4, 10, QLatin1Char('0'));
    m_sessionId = QStringLiteral("phone-%1-session").arg(index, 4, 10, QLatin1Char('0'));
    m_name = QStringLiteral("Guest %1").arg(index);
}

void Phone::arrive()
{
    // The page, its style and script (as the browser asks for them), then
    // the page's first reads and the live channel.
    const QByteArray event = QByteArray(kEventId);
    call(QStringLiteral("page"), "GET", "/" + event);
    call(QStringLiteral("asset"), "GET", "/guest/style.css");
    call(QStringLiteral("asset"), "GET", "/guest/app.js", {}, [this](int status, const QByteArray &) {
        if (status != 200)
            return;
        refresh();
        refreshConversation();
        openLive();
        // Something to do between songs, about once in the quiet mean.
        auto quiet = std::make_shared<std::function<void()>>();
        *quiet = [this, quiet] {
            const double wait = std::exponential_distribution<double>(1.0 / m_crowd.quietMeanMs())(m_random);
            QTimer::singleShot(int(std::min(wait, 3'600'000.0)), this, [this, quiet] {
                quietAction();
                (*quiet)();
            });
        };
        (*quiet)();
    });
}

void Phone::songChanged()
{
    // Most of the room acts on a new song, within the burst window.
    if (std::uniform_real_distribution<double>(0, 1)(m_random) > 0.8)
        return;
    const int at = int(std::uniform_real_distribution<double>(0, m_crowd.burstMs())(m_random));
    QTimer::singleShot(at, this, [this] { act(); });
}

void Phone::quietAction()
{
    act();
}

void Phone::stop()
{
    m_stopped = true;
    if (m_live)
        m_live->abort();
    if (m_http)
        m_http->abort();
}

void Phone::act()
{
    if (m_stopped || !m_crowd.acting())
        return;
    ++m_crowd.figures.actions;
    const double what = std::uniform_real_distribution<double>(0, 1)(m_random);
    if (what < 0.45)
        request();
    else if (what < 0.8)
        vote();
    else
        message();
}

QByteArray Phone::guestBody(QJsonObject body) const
{
    body.insert(QStringLiteral("deviceId"), m_deviceId);
    body.insert(QStringLiteral("sessionId"), m_sessionId);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void Phone::request()
{
    // Popular songs are asked for by many: a skewed pick from the catalogue.
    int song = 0;
    for (int tries = 0; tries < 20; ++tries) {
        const double u = std::uniform_real_distribution<double>(0, 1)(m_random);
        song = int(kCatalogue * u * u);
        if (!m_askedSongs.contains(song))
            break;
    }
    if (m_askedSongs.contains(song))
        return message();
    m_askedSongs.insert(song);
    const QByteArray body = guestBody({{"title", QStringLiteral("Song %1").arg(song)},
                                       {"artist", QStringLiteral("Artist %1").arg(song % 97)},
                                       {"guestName", m_name}});
    call(QStringLiteral("request"), "POST", "/api/guest/events/" + QByteArray(kEventId) + "/requests", body,
         [this](int status, const QByteArray &reply) {
             if (status != 201 && status != 200)
                 return;
             const double at = nowMs();
             const QJsonObject json = QJsonDocument::fromJson(reply).object();
             const qint64 id = json.value("request").toObject().value("id").toInteger();
             CrowdFigures &f = m_crowd.figures;
             if (json.value("voted").toBool()) {
                 f.acks.push_back({Ack::Vote, id, json.value("voteCount").toInteger(), at});
                 ++f.votes;
             } else {
                 f.acks.push_back({Ack::Request, id, 0, at});
                 m_mine.insert(id);
                 ++f.newRequests;
             }
             ++m_crowd.acked;
             refresh();
         });
}

void Phone::vote()
{
    // An open request of someone else's this phone has not voted for yet, as
    // the page lists them (its last read of the event).
    std::vector<qint64> open;
    const QJsonArray list = QJsonDocument::fromJson(m_lastOverview).object().value("requests").toArray();
    for (const QJsonValue &v : list) {
        const QJsonObject r = v.toObject();
        const qint64 id = r.value("id").toInteger();
        if (!r.value("voted").toBool() && !m_mine.contains(id))
            open.push_back(id);
    }
    if (open.empty())
        return request();
    // The top of the list gets most of the votes.
    const double u = std::uniform_real_distribution<double>(0, 1)(m_random);
    const qint64 id = open[size_t(double(open.size()) * u * u)];
    call(QStringLiteral("vote"), "POST",
         "/api/guest/events/" + QByteArray(kEventId) + "/requests/" + QByteArray::number(id) + "/vote", guestBody({}),
         [this, id](int status, const QByteArray &reply) {
             if (status != 200 && status != 201)
                 return;
             const QJsonObject json = QJsonDocument::fromJson(reply).object();
             m_crowd.figures.acks.push_back({Ack::Vote, id, json.value("voteCount").toInteger(), nowMs()});
             ++m_crowd.figures.votes;
             ++m_crowd.acked;
             refresh();
         });
}

void Phone::message()
{
    const QByteArray body = guestBody({{"content", QStringLiteral("Play something by Artist %1 please!")
                                                       .arg(std::uniform_int_distribution<int>(0, 96)(m_random))},
                                       {"guestName", m_name}});
    call(QStringLiteral("message"), "POST", "/api/guest/events/" + QByteArray(kEventId) + "/messages", body,
         [this](int status, const QByteArray &reply) {
             if (status != 201)
                 return;
             const qint64 id = QJsonDocument::fromJson(reply).object().value("message").toObject().value("id").toInteger();
             m_crowd.figures.acks.push_back({Ack::Message, id, 0, nowMs()});
             ++m_crowd.figures.messages;
             ++m_crowd.acked;
             refreshConversation();
         });
}

void Phone::refresh()
{
    const QByteArray query = "?deviceId=" + QUrl::toPercentEncoding(m_deviceId) + "&sessionId="
        + QUrl::toPercentEncoding(m_sessionId);
    call(QStringLiteral("event"), "GET", "/api/guest/events/" + QByteArray(kEventId) + query, {},
         [this](int status, const QByteArray &body) {
             if (status == 200)
                 m_lastOverview = body;
         });
}

void Phone::refreshConversation()
{
    call(QStringLiteral("conversation"), "GET",
         "/api/guest/events/" + QByteArray(kEventId) + "/conversation?sessionId=" + QUrl::toPercentEncoding(m_sessionId));
}

// -- HTTP: one keep-alive connection, calls in turn ------------------------------

void Phone::call(QString route, QByteArray method, QByteArray path, QByteArray body,
                 std::function<void(int, const QByteArray &)> done)
{
    if (m_stopped)
        return;
    m_queue.push_back(Call {std::move(route), std::move(method), std::move(path), std::move(body), std::move(done)});
    if (!m_inFlight)
        sendNext();
}

void Phone::sendNext()
{
    if (m_inFlight || m_queue.empty() || m_stopped)
        return;
    m_inFlight = std::move(m_queue.front());
    m_queue.pop_front();
    m_sentAt = nowMs(); // a new connection's set-up counts: the guest waits for it too
    if (m_http && m_http->state() == QAbstractSocket::ConnectedState) {
        writeCall();
        return;
    }
    if (m_http) {
        m_http->disconnect(this);
        m_http->abort();
        m_http->deleteLater();
    }
    m_http = new QTcpSocket(this);
    m_httpBuffer.clear();
    connect(m_http, &QTcpSocket::connected, this, [this] { writeCall(); });
    connect(m_http, &QTcpSocket::readyRead, this, [this] { onHttpData(); });
    connect(m_http, &QTcpSocket::disconnected, this, [this] { onHttpClosed(); });
    connect(m_http, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            onHttpClosed();
    });
    m_http->bind(m_address);
    m_http->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
}

void Phone::writeCall()
{
    if (!m_inFlight)
        return;
    const Call &c = *m_inFlight;
    QByteArray head = c.method + ' ' + c.path + " HTTP/1.1\r\nHost: " + kVenueAddress + ':' + QByteArray::number(m_port)
        + "\r\nUser-Agent: Mozilla/5.0 (Linux; Android 14) Mobile\r\nAccept: */*\r\n";
    if (!c.body.isEmpty() || c.method == "POST")
        head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n";
    m_http->write(head + "\r\n" + c.body);
}

void Phone::onHttpData()
{
    m_httpBuffer += m_http->readAll();
    const qsizetype end = m_httpBuffer.indexOf("\r\n\r\n");
    if (end < 0 || !m_inFlight)
        return;
    const QByteArray head = m_httpBuffer.left(end).toLower();
    qsizetype length = 0;
    const qsizetype at = head.indexOf("\r\ncontent-length:");
    if (at >= 0) {
        const qsizetype lineEnd = head.indexOf("\r\n", at + 2);
        length = head.mid(at + 17, (lineEnd < 0 ? head.size() : lineEnd) - at - 17).trimmed().toLongLong();
    }
    if (m_httpBuffer.size() < end + 4 + length)
        return;
    const int status = m_httpBuffer.mid(9, 3).toInt();
    const QByteArray body = m_httpBuffer.mid(end + 4, length);
    const bool closing = head.contains("\r\nconnection: close");
    m_httpBuffer.remove(0, end + 4 + length);
    if (closing) {
        m_http->disconnect(this);
        m_http->abort();
        m_http->deleteLater();
        m_http = nullptr;
    }
    finishCall(status, body);
}

void Phone::onHttpClosed()
{
    if (!m_http)
        return;
    m_http->disconnect(this);
    m_http->deleteLater();
    m_http = nullptr;
    if (!m_inFlight || m_stopped)
        return;
    // A keep-alive connection the service closed as idle just as a call went
    // out: a browser repeats a read once; a write is an error for the page.
    if (m_inFlight->method == "GET" && m_inFlight->attempts == 0) {
        ++m_inFlight->attempts;
        m_queue.push_front(std::move(*m_inFlight));
        m_inFlight.reset();
        sendNext();
        return;
    }
    ++m_crowd.figures.connectionErrors;
    finishCall(0, {});
}

void Phone::finishCall(int status, const QByteArray &body)
{
    Call c = std::move(*m_inFlight);
    m_inFlight.reset();
    if (status > 0)
        m_crowd.figures.latencies[c.route].push_back(nowMs() - m_sentAt);
    if (status >= 300 || status == 0)
        ++m_crowd.figures.refusals[c.route + QLatin1Char(' ') + QString::number(status)];
    if (c.done)
        c.done(status, body);
    sendNext();
}

// -- The live channel: WebSocket frames by hand, Engine.IO 4 / Socket.IO ---------

void Phone::openLive()
{
    if (m_stopped)
        return;
    if (m_live) {
        m_live->disconnect(this);
        m_live->deleteLater();
    }
    m_live = new QTcpSocket(this);
    m_upgraded = false;
    m_liveLost = false;
    m_liveBuffer.clear();
    m_fragment.clear();
    m_liveOpenedAt = nowMs();
    connect(m_live, &QTcpSocket::connected, this, [this] {
        QByteArray key(16, '\0');
        for (char &c : key)
            c = char(m_random() & 0xff);
        m_live->write("GET /ws/?EIO=4&transport=websocket HTTP/1.1\r\nHost: " + QByteArray(kVenueAddress) + ':'
                      + QByteArray::number(m_port) + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                      + key.toBase64() + "\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" + kVenueAddress + ':'
                      + QByteArray::number(m_port) + "\r\n\r\n");
    });
    connect(m_live, &QTcpSocket::readyRead, this, [this] { onLiveData(); });
    QTcpSocket *socket = m_live;
    auto lost = [this, socket] {
        if (m_stopped || socket != m_live || m_liveLost)
            return;
        // As the page does: try again two seconds later.
        m_liveLost = true;
        ++m_crowd.figures.liveDrops;
        QTimer::singleShot(2000, this, [this] { openLive(); });
    };
    connect(m_live, &QTcpSocket::disconnected, this, lost);
    connect(m_live, &QTcpSocket::errorOccurred, this, lost);
    m_live->bind(m_address);
    m_live->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
}

void Phone::onLiveData()
{
    m_liveBuffer += m_live->readAll();
    if (!m_upgraded) {
        const qsizetype end = m_liveBuffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const int status = m_liveBuffer.mid(9, 3).toInt();
        m_crowd.figures.latencies[QStringLiteral("live handshake")].push_back(nowMs() - m_liveOpenedAt);
        m_liveBuffer.remove(0, end + 4);
        if (status != 101) {
            ++m_crowd.figures.refusals[QStringLiteral("live handshake %1").arg(status)];
            m_live->abort();
            return;
        }
        m_upgraded = true;
    }
    while (m_liveBuffer.size() >= 2) {
        const auto b0 = quint8(m_liveBuffer[0]);
        const auto b1 = quint8(m_liveBuffer[1]);
        qsizetype at = 2;
        quint64 length = b1 & 0x7f;
        if (length == 126) {
            if (m_liveBuffer.size() < 4)
                return;
            length = (quint64(quint8(m_liveBuffer[2])) << 8) | quint8(m_liveBuffer[3]);
            at = 4;
        } else if (length == 127) {
            if (m_liveBuffer.size() < 10)
                return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(m_liveBuffer[2 + i]);
            at = 10;
        }
        if (quint64(m_liveBuffer.size()) < at + length)
            return;
        const QByteArray payload = m_liveBuffer.mid(at, qsizetype(length));
        m_liveBuffer.remove(0, at + qsizetype(length));
        const int opcode = b0 & 0x0f;
        if (opcode == 0x0 || opcode == 0x1) {
            m_fragment += payload;
            if (b0 & 0x80) {
                const QByteArray text = m_fragment;
                m_fragment.clear();
                onLiveText(text);
            }
        } else if (opcode == 0x9) {
            sendLive(payload, 0xA);
        } else if (opcode == 0x8) {
            sendLive(payload.left(2), 0x8);
            m_live->disconnectFromHost();
            return;
        }
        if (!m_live)
            return;
    }
}

void Phone::sendLive(const QByteArray &text, quint8 opcode)
{
    if (!m_live || m_live->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    if (text.size() < 126) {
        frame.append(char(0x80 | text.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((text.size() >> 8) & 0xff));
        frame.append(char(text.size() & 0xff));
    }
    char mask[4];
    for (char &c : mask)
        c = char(m_random() & 0xff);
    frame.append(mask, 4);
    for (qsizetype i = 0; i < text.size(); ++i)
        frame.append(char(text[i] ^ mask[i % 4]));
    m_live->write(frame);
}

void Phone::onLiveText(const QByteArray &text)
{
    if (text.startsWith('0')) {
        sendLive("40");
    } else if (text == "2") {
        sendLive("3");
    } else if (text.startsWith("40")) {
        const QJsonObject join {{"eventId", QString::fromLatin1(kEventId)}, {"deviceId", m_deviceId}, {"sessionId", m_sessionId}};
        sendLive("42" + QJsonDocument(QJsonArray {QStringLiteral("join-guest"), join}).toJson(QJsonDocument::Compact));
        ++m_crowd.figures.liveJoins;
        ++m_crowd.joined;
        refresh();
        refreshConversation();
    } else if (text.startsWith("42[\"")) {
        const qsizetype end = text.indexOf('"', 4);
        const QByteArray name = text.mid(4, end - 4);
        if (name == "requests-changed" || name == "event-changed" || name == "contest-updated" || name == "contest-winner")
            refresh();
        else if (name == "now-playing") {
            refresh();
            songChanged();
        } else if (name == "dj-reply" || name == "broadcast")
            refreshConversation();
    }
}

// ---- The DJ's side: the app's central state ------------------------------------

struct DjSide {
    jukora::test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    platform::MemorySecretBackend secrets;
    webservice::KeychainService keychain {secrets};
    webservice::UnavailableAppleSignIn apple;
    webservice::APIClient client;
    webservice::AuthStore auth {keychain, client, apple, settings};
    APIClientEventService events {client};
    live::test::FakeNotifier notifier;
    live::test::FakeCDJLibrary cdj;
    live::test::FakeCDJLog cdjLog;
    live::test::FakeContests contests;
    live::test::FakeAds ads;
    live::test::FakeOverlay overlay;
    live::test::FakeDJManager dj;
    std::unique_ptr<AppStore> store;

    // When the DJ's lists first held each request at each vote count, and each message.
    QHash<qint64, std::vector<std::pair<qint64, double>>> requestSeen;
    QHash<qint64, double> messageSeen;
    int listUpdates = 0;
    int liveDisconnects = 0;

    AppStoreServices services()
    {
        return AppStoreServices {events, auth, notifier, dj, cdj, cdjLog, contests, ads, overlay, preferences.store(),
                                 settings, nullptr};
    }

    void watch()
    {
        QObject::connect(store->requestStore(), &RequestStore::requestsChanged, store.get(), [this] {
            const double at = nowMs();
            ++listUpdates;
            for (const MusicRequest &r : store->requestStore()->requests()) {
                auto &seen = requestSeen[r.id];
                if (seen.empty() || r.voteCount > seen.back().first)
                    seen.push_back({r.voteCount, at});
            }
        });
        QObject::connect(store->messageStore(), &MessageStore::messagesChanged, store.get(), [this] {
            const double at = nowMs();
            ++listUpdates;
            for (const GuestMessage &m : store->messageStore()->messages())
                messageSeen.insert(m.id, std::min(messageSeen.value(m.id, at), at));
        });
    }

    // When the DJ's list first showed what the write made, or -1.
    double seenAt(const Ack &ack) const
    {
        if (ack.kind == Ack::Message)
            return messageSeen.value(ack.id, -1);
        for (const auto &[votes, at] : requestSeen.value(ack.id)) {
            if (votes >= ack.level)
                return at;
        }
        return -1;
    }
};

bool runUntil(const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "bench_service_load: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
    return 2;
}

QString logTail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(2000));
}

struct Options {
    double seconds = 600;
    int guests = 300;
    double songSeconds = 210;
    double burstSeconds = 20;
    double rampSeconds = 30;
    double quietMinutes = 10;
    quint32 seed = 1;
    bool writesOnly = false;
    QString dataDir; // where the service keeps its store; a new folder in the temporary folder unless given
};

std::optional<Options> parse(const QStringList &args)
{
    Options o;
    bool rampSet = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](double &out) {
            bool ok = false;
            out = i + 1 < args.size() ? args.at(++i).toDouble(&ok) : 0;
            return ok && out > 0;
        };
        double v = 0;
        if (a == QLatin1String("--writes-only")) {
            o.writesOnly = true;
        } else if (a == QLatin1String("--seconds") && value(v)) {
            o.seconds = v;
        } else if (a == QLatin1String("--guests") && value(v) && v <= 60000) {
            o.guests = int(v);
        } else if (a == QLatin1String("--song-seconds") && value(v)) {
            o.songSeconds = v;
        } else if (a == QLatin1String("--burst-seconds") && value(v)) {
            o.burstSeconds = v;
        } else if (a == QLatin1String("--ramp-seconds") && value(v)) {
            o.rampSeconds = v;
            rampSet = true;
        } else if (a == QLatin1String("--quiet-minutes") && value(v)) {
            o.quietMinutes = v;
        } else if (a == QLatin1String("--data-dir") && i + 1 < args.size()) {
            o.dataDir = args.at(++i);
        } else if (a == QLatin1String("--seed") && value(v)) {
            o.seed = quint32(v);
        } else {
            return std::nullopt;
        }
    }
    if (!rampSet)
        o.rampSeconds = std::min(o.rampSeconds, o.seconds / 4);
    return o;
}

// `cpus`: the CPUs this program may use; with two or more, the service has
// the first and this process (already pinned) the others.
int runEvening(const Options &o, const QString &self, const QList<int> &cpus)
{
    QTemporaryDir dir(o.dataDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_service_load-XXXXXX")
                                          : QDir(o.dataDir).filePath(QStringLiteral("bench_service_load-XXXXXX")));
    if (!dir.isValid())
        return fail("no folder for the service's store", dir.errorString());
    QStringList serveArgs {QStringLiteral("--serve"), dir.path()};
    if (cpus.size() >= 2)
        serveArgs << QStringLiteral("--cpu") << QString::number(cpus.first());
    const QString logPath = dir.filePath(QStringLiteral("service.log"));
    QProcess service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES")); // the service logs as it does at a venue
    service.setProcessEnvironment(environment);
    service.setStandardOutputFile(logPath);
    service.setStandardErrorFile(logPath, QIODevice::Append);
    service.start(self, serveArgs);
    if (!service.waitForStarted(10'000))
        return fail("the service did not start");
    QFile portFile(dir.filePath(QStringLiteral("port")));
    if (!runUntil([&] { return portFile.exists() && portFile.size() > 0; }, 20'000))
        return fail("the service did not report its port", logTail(logPath));
    portFile.open(QIODevice::ReadOnly);
    const quint16 port = quint16(portFile.readAll().toUInt());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    auto stopService = qScopeGuard([&] {
        service.terminate();
        service.waitForFinished(5000);
    });

    // The DJ signs in with the e-mail code through the app's AuthStore.
    DjSide dj;
    dj.settings.update([&](AppSettings &s) {
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::dedicated;
        s.dedicatedServerURL = base;
        s.activeEventId = QString::fromLatin1(kEventId);
        s.djName = QStringLiteral("DJ Venue");
        s.djPin = QStringLiteral("2580");
    });
    dj.client.setTokenSource(&dj.auth);
    const QString email = QString::fromLatin1(kDjEmail);
    if (!QCoro::waitFor(dj.auth.sendOTP(email)))
        return fail("the sign-in code was not sent", logTail(logPath));
    const auto code = QCoro::waitFor(dj.client.getWithoutAuth(QStringLiteral("/api/dev/otp?email=") + email));
    if (!code)
        return fail("no sign-in code");
    QCoro::waitFor(dj.auth.verifyOTP(email, QJsonDocument::fromJson(*code).object().value("code").toString()));
    if (dj.auth.state() != webservice::AuthStore::State::Authenticated)
        return fail("the DJ is not signed in");

    const QByteArray eventBody = QJsonDocument(QJsonObject {{"id", kEventId}, {"djName", "DJ Venue"},
                                                            {"eventName", "Venue Night"}, {"djPin", "2580"}})
                                     .toJson(QJsonDocument::Compact);
    if (!QCoro::waitFor(dj.client.authorizedPost(QStringLiteral("/api/events"), eventBody)))
        return fail("the event was not created");
    // No caps per guest: every refusal would be a write the room did not make.
    const QByteArray prefs = QJsonDocument(QJsonObject {{"maxRequestsPerGuest", 0}, {"maxVotesPerGuest", 0},
                                                        {"messageCooldownSeconds", 0}})
                                 .toJson(QJsonDocument::Compact);
    if (!QCoro::waitFor(dj.client.authorizedPatch(QStringLiteral("/api/events/%1/preferences").arg(kEventId), prefs)))
        return fail("the event's preferences were not set");
    const QByteArray moderation = QJsonDocument(QJsonObject {{"autoBanEnabled", false}, {"requestsPerWindow", 0},
                                                             {"messagesPerWindow", 0}, {"windowMinutes", 10},
                                                             {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray {}}})
                                      .toJson(QJsonDocument::Compact);
    if (!QCoro::waitFor(dj.client.authorizedPatch(QStringLiteral("/api/moderation/settings"), moderation)))
        return fail("the moderation settings were not set");
    SavedEvent saved;
    saved.id = QString::fromLatin1(kEventId);
    saved.eventName = QStringLiteral("Venue Night");
    saved.djName = QStringLiteral("DJ Venue");
    SavedEvent::saveAll({saved}, dj.preferences.store());

    dj.store = std::make_unique<AppStore>(dj.services());
    dj.watch();
    QCoro::waitFor(dj.store->connectToEvent());
    if (!runUntil([&] { return logTail(logPath).contains(QStringLiteral("DJ console joined event")); }, 20'000))
        return fail("the DJ's console did not join the event's live channel", logTail(logPath));
    QObject::connect(dj.store->webSocket(), &WebSocketManager::stateChanged, dj.store.get(), [&dj] {
        if (dj.store->webSocket()->state() != ConnectionState::connected())
            ++dj.liveDisconnects;
    });

    std::printf("bench_service_load: %d guests for %.0f s; a song every %.0f s, most guests act within %.0f s of it; "
                "service pid %lld on CPU %s, guests and the DJ's app on CPU %s\n",
                o.guests, o.seconds, o.songSeconds, o.burstSeconds, qint64(service.processId()),
                cpus.size() >= 2 ? qPrintable(QString::number(cpus.first())) : "(any)",
                cpus.size() >= 2 ? qPrintable(QString::number(cpus.at(1)) + (cpus.size() > 2 ? QStringLiteral("+") : QString()))
                                 : "(any)");
    std::fflush(stdout);

    // The crowd on a thread of its own.
    QThread crowdThread;
    crowdThread.start();
    Crowd crowd(o.guests, port, o.rampSeconds, o.burstSeconds, o.quietMinutes, o.seed);
    crowd.moveToThread(&crowdThread);
    const ProcessFigures parentBefore = figuresOf(::getpid());
    const ProcessFigures serviceBefore = figuresOf(service.processId());
    QElapsedTimer evening;
    evening.start();
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.start(); });

    // The evening: a new song after the room has arrived, then every songSeconds.
    int songs = 0;
    double nextSongMs = o.rampSeconds * 1000 + 2000;
    double nextProgressMs = 60'000;
    double peakRss = 0;
    runUntil([&] {
        const double t = double(evening.elapsed());
        if (t >= nextSongMs) {
            ++songs;
            nextSongMs += o.songSeconds * 1000;
            const auto status = QCoro::waitFor(dj.events.updateNowPlaying(QStringLiteral("Track %1").arg(songs),
                                                                          QStringLiteral("Headliner")));
            if (!status)
                std::fprintf(stderr, "the new song was not reported to the service\n");
        }
        if (t >= nextProgressMs) {
            nextProgressMs += 60'000;
            const ProcessFigures now = figuresOf(service.processId());
            std::printf("  %3.0f s: %d guests in the live channel, %d writes acknowledged, service RSS %.1f MB\n", t / 1000,
                        crowd.joined.load(), crowd.acked.load(), now.rssMb);
            std::fflush(stdout);
        }
        return t >= o.seconds * 1000;
    }, qint64(o.seconds * 1000) + 60'000);
    const double eveningSeconds = double(evening.elapsed()) / 1000;

    // No new actions; the calls under way are answered, then the DJ's lists
    // catch up with the last writes.
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.stopActing(); }, Qt::BlockingQueuedConnection);
    runUntil([&] {
        int pending = 0;
        QMetaObject::invokeMethod(&crowd, [&] { pending = crowd.pendingCalls(); }, Qt::BlockingQueuedConnection);
        return pending == 0;
    }, 30'000);
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.stopAll(); }, Qt::BlockingQueuedConnection);
    const ProcessFigures serviceAfter = figuresOf(service.processId());
    const ProcessFigures parentAfter = figuresOf(::getpid());
    peakRss = serviceAfter.peakRssMb;
    CrowdFigures f;
    QMetaObject::invokeMethod(&crowd, [&] {
        f = crowd.figures;
        crowd.finish();
    }, Qt::BlockingQueuedConnection);
    crowdThread.quit();
    crowdThread.wait();
    runUntil([&] {
        return std::all_of(f.acks.begin(), f.acks.end(), [&](const Ack &a) { return dj.seenAt(a) >= 0; });
    }, 10'000);

    // What the service stored.
    const auto statsBody = QCoro::waitFor(dj.client.authorizedGet(QStringLiteral("/api/events/%1/stats").arg(kEventId)));
    const QJsonObject stats = statsBody ? QJsonDocument::fromJson(*statsBody).object() : QJsonObject();
    const qint64 storedRequests = stats.value("pending_count").toInteger(-1);
    const qint64 storedVotes = stats.value("total_votes").toInteger(-1);
    const qint64 storedMessages = stats.value("message_count").toInteger(-1);

    // ---- Report ----
    std::printf("\n%d songs, %d guest actions, %.1f s\n", songs, f.actions, eveningSeconds);
    std::printf("%-16s %8s %9s %9s %9s %9s\n", "guest route", "calls", "p50 ms", "p95 ms", "p99 ms", "max ms");
    double worstP99 = 0;
    std::vector<double> all;
    for (const auto &[route, values] : f.latencies) {
        const double p99 = percentile(values, 0.99);
        worstP99 = std::max(worstP99, p99);
        all.insert(all.end(), values.begin(), values.end());
        std::printf("%-16s %8zu %9.2f %9.2f %9.2f %9.2f\n", qPrintable(route), values.size(), percentile(values, 0.5),
                    percentile(values, 0.95), p99, percentile(values, 1.0));
    }
    std::printf("%-16s %8zu %9.2f %9.2f %9.2f %9.2f\n", "(all)", all.size(), percentile(all, 0.5), percentile(all, 0.95),
                percentile(all, 0.99), percentile(all, 1.0));
    if (!f.refusals.empty()) {
        std::printf("answers other than success:");
        for (const auto &[what, count] : f.refusals)
            std::printf("  %s: %d", qPrintable(what), count);
        std::printf("\n");
    }

    std::vector<double> live;
    int missingAtDj = 0;
    for (const Ack &a : f.acks) {
        const double seen = dj.seenAt(a);
        if (seen < 0)
            ++missingAtDj;
        else
            live.push_back(std::max(0.0, seen - a.atMs));
    }
    std::printf("live update to the DJ's lists: %zu writes, p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms "
                "(%d list updates, %d live channel drops)\n",
                live.size(), percentile(live, 0.5), percentile(live, 0.95), percentile(live, 0.99), percentile(live, 1.0),
                dj.listUpdates, dj.liveDisconnects);
    std::printf("acknowledged: %d new requests, %d votes, %d messages; stored: %lld open requests, %lld votes, %lld messages; "
                "not in the DJ's lists: %d\n",
                f.newRequests, f.votes, f.messages, storedRequests, storedVotes, storedMessages, missingAtDj);
    std::printf("guests: %d live joins, %d live channel drops, %d calls cut by a closed connection\n", f.liveJoins,
                f.liveDrops, f.connectionErrors);
    // What the service said about connections it closed or storage that failed.
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        std::map<QByteArray, int> notes;
        static const QByteArrayList kMarks {"closing", "closed", "storage", "warning", "full", "cut"};
        while (!log.atEnd()) {
            const QByteArray line = log.readLine().trimmed();
            if (std::any_of(kMarks.begin(), kMarks.end(), [&](const QByteArray &m) { return line.contains(m); }))
                ++notes[line.left(120)];
        }
        for (const auto &[line, count] : notes)
            std::printf("service log (%d×): %s\n", count, line.constData());
    }
    const double serviceCpu = serviceAfter.cpuSeconds - serviceBefore.cpuSeconds;
    const double parentCpu = parentAfter.cpuSeconds - parentBefore.cpuSeconds;
    const double serviceWait = serviceAfter.waitSeconds - serviceBefore.waitSeconds;
    const double parentWait = parentAfter.waitSeconds - parentBefore.waitSeconds;
    std::printf("service: peak RSS %.1f MB, CPU %.1f s (%.0f%% of one CPU), %.1f s waiting for a CPU; "
                "guests and DJ app: CPU %.1f s (%.0f%%), %.1f s waiting for a CPU; load average %s\n",
                peakRss, serviceCpu, 100 * serviceCpu / eveningSeconds, serviceWait, parentCpu,
                100 * parentCpu / eveningSeconds, parentWait, loadAverage().constData());

    const int dropped = missingAtDj + int(std::abs(storedRequests - f.newRequests)) + int(std::abs(storedVotes - f.votes))
        + int(std::abs(storedMessages - f.messages));
    const bool routesOk = worstP99 < 100;
    const bool liveOk = percentile(live, 0.99) < 500;
    const bool writesOk = dropped == 0 && !f.acks.empty() && storedRequests >= 0;
    const bool rssOk = peakRss > 0 && peakRss < 200;
    auto verdict = [](bool ok) { return ok ? "pass" : "FAIL"; };
    std::printf("\ngoals:\n  guest route p99 < 100 ms        %s (worst route %.1f ms)\n"
                "  live update to the DJ p99 < 500 ms  %s (%.1f ms)\n"
                "  no dropped acknowledged write   %s (%d acknowledged, %d missing or different)\n"
                "  service RSS < 200 MB            %s (peak %.1f MB)\n",
                verdict(routesOk), worstP99, verdict(liveOk), percentile(live, 0.99), verdict(writesOk), int(f.acks.size()),
                dropped, verdict(rssOk), peakRss);
    std::fflush(stdout);
    if (o.writesOnly)
        return writesOk && rssOk ? 0 : 1;
    return routesOk && liveOk && writesOk && rssOk ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--serve"))) {
        QCoreApplication app(argc, argv);
        return serve(args);
    }
    const std::optional<Options> options = parse(args);
    if (!options) {
        std::fprintf(stderr, "usage: bench_service_load [--seconds 600] [--guests 300] [--song-seconds 210] "
                             "[--burst-seconds 20] [--ramp-seconds 30] [--quiet-minutes 10] [--seed 1] [--data-dir DIR] "
                             "[--writes-only]\n");
        return 2;
    }
    raiseFileLimit();
    // Before any thread starts, so that all of this process's threads stay off the service's CPU.
    const QList<int> cpus = allowedCpus();
    if (cpus.size() >= 2)
        pinTo(cpus.mid(1));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.info=false;default.debug=false");
    QGuiApplication app(argc, argv);
    return runEvening(*options, QCoreApplication::applicationFilePath(), cpus);
}
