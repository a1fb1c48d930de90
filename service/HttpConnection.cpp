#include "HttpConnection.h"

#include "AddressCosts.h"
#include "BodyBudget.h"
#include "ConnectionLimits.h"
#include "DiskSync.h"
#include "EpollDispatcher.h"
#include "FairTurns.h"
#include "ServiceLog.h"

#include <QDateTime>
#include <QEvent>

#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <QUrl>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!(c >= 'A' && c <= 'Z'))
            return false;
    }
    return true;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, HeadCheck headCheck, UpgradeHandler upgrade,
                               Options options, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
    , m_headCheck(std::move(headCheck))
    , m_upgrade(std::move(upgrade))
    , m_options(options)
{
    if (m_options.costs)
        m_addressKey = ConnectionLimits::peerKey(socket->peerAddress());
    // Accepting the connection and making it are its address's.
    const ThreadCharge charge = threadCharge(m_options.acceptStartCpuNs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_state == State::Durable || m_state == State::Waiting || m_state == State::Queued) {
            m_timer.start(kRequestTimeoutMs); // the service is late, not the client
            return;
        }
        if (m_state == State::Closing || !m_inRequest)
            finish(); // a reply the client does not take, or an idle keep-alive connection
        else if (m_state == State::Head && !m_paused)
            failAndClose(408, QStringLiteral("request head took too long"));
        else
            failAndClose(408, QStringLiteral("request took too long"));
    });
    m_sendTimer.setSingleShot(true);
    connect(&m_sendTimer, &QTimer::timeout, this, &HttpConnection::checkSending);
    // Qt stops reading from the network while this buffer is full.
    socket->setReadBufferSize(kReadBufferBytes);
    attach();
    m_request.peer = socket->peerAddress();
    m_request.local = socket->localAddress();
    m_timer.start(kIdleTimeoutMs);
    m_idleSince = QDateTime::currentMSecsSinceEpoch();
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection()
{
    if (m_options.turns)
        m_options.turns->forget(quintptr(this));
    releaseBody();
    if (m_options.costs)
        m_options.costs->addOutput(m_addressKey, -std::exchange(m_outputCounted, 0));
    if (m_socket) {
        m_socket->disconnect(this);
        if (!m_finished) {
            m_socket->abort();
            m_socket->deleteLater();
        }
    }
    delete m_closedSocket.data();
}

// Freeing a closed connection, its socket with it, is its address's too
// (by the thousand a second, as much as a request).
bool HttpConnection::event(QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete || !m_options.costs || m_charge.exempt)
        return QObject::event(event);
    bool handled = false;
    const QString key = m_addressKey;
    ThreadCharge::chargeFreeing(*m_options.costs, key, [&] { handled = QObject::event(event); }); // deletes this
    return handled;
}

qint64 HttpConnection::pendingOutput() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void HttpConnection::attach()
{
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
            finish();
    });
}

void HttpConnection::onReadyRead()
{
    const ThreadCharge charge = threadCharge();
    if (m_state == State::Closing || m_state == State::Durable || m_state == State::Waiting || m_state == State::Queued
        || !m_socket || m_paused)
        return;
    if (m_state == State::Head && !m_inRequest)
        beginRequest();
    processBuffered();
}

void HttpConnection::onBytesWritten()
{
    const ThreadCharge charge = threadCharge();
    countOutput();
    if (!m_flushing)
        unpauseIfRoom();
}

void HttpConnection::unpauseIfRoom()
{
    if (!m_paused || !m_socket || m_socket->bytesToWrite() > m_options.maxPendingOutput / 2)
        return;
    if (m_options.costs && m_options.costs->output(m_addressKey) > m_options.costs->limits().outputBytes / 2) {
        // The address's other connections hold its share: on when they were taken.
        if (m_waitingForAddress)
            return;
        m_waitingForAddress = true;
        m_options.costs->waitForOutput(m_addressKey, [guard = QPointer<HttpConnection>(this)] {
            if (!guard)
                return;
            QMetaObject::invokeMethod(guard, [guard] {
                if (!guard)
                    return;
                const ThreadCharge charge = guard->threadCharge();
                guard->m_waitingForAddress = false;
                guard->unpauseIfRoom();
            }, Qt::QueuedConnection);
        });
        return;
    }
    m_paused = false;
    processBuffered();
}

bool HttpConnection::outputRoom() const
{
    return m_socket->bytesToWrite() <= m_options.maxPendingOutput
        && !(m_options.costs && m_options.costs->outputFull(m_addressKey));
}

void HttpConnection::countOutput()
{
    const qint64 unsent = m_socket ? m_socket->bytesToWrite() : 0;
    if (m_options.costs && unsent != m_outputCounted)
        m_options.costs->addOutput(m_addressKey, unsent - m_outputCounted);
    m_outputCounted = unsent;
}

qint64 HttpConnection::untaken() const
{
    if (!m_socket)
        return 0;
    int queued = 0;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &queued) != 0)
        queued = 0;
    return m_socket->bytesToWrite() + queued;
}

// The send deadline: replies handed over wait in this process and in the
// system's socket buffer until the client takes them; a client that took
// nothing of them since the last look, sendStallMs ago, is closed.
void HttpConnection::watchSending(qint64 written)
{
    if (m_options.sendStallMs <= 0 || !m_socket)
        return;
    if (m_sendTimer.isActive()) {
        m_untakenAtCheck += qMax<qint64>(0, written);
        return;
    }
    m_untakenAtCheck = untaken();
    m_sendTimer.start(m_options.sendStallMs);
}

void HttpConnection::checkSending()
{
    const qint64 now = untaken();
    if (now == 0 || !m_socket)
        return;
    if (now < m_untakenAtCheck) {
        m_untakenAtCheck = now;
        m_sendTimer.start(m_options.sendStallMs);
        return;
    }
    ServiceLog::info(QStringLiteral("a client took none of its replies (%1 bytes) for %2 s; closing"), now,
                     m_options.sendStallMs / 1000);
    finish();
}

void HttpConnection::nextTurn()
{
    if (m_turnPending)
        return;
    m_turnPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const ThreadCharge charge = threadCharge();
            m_turnPending = false;
            processBuffered();
        },
        Qt::QueuedConnection);
}

void HttpConnection::processBuffered()
{
    while (m_socket && m_state != State::Closing && m_state != State::Durable && m_state != State::Waiting
           && m_state != State::Queued) {
        if (m_state == State::Head) {
            if (m_turnPending)
                return; // the next request has its turn later
            // Back-pressure: the next request waits until the client (and
            // the other clients of its address) take their replies; unread
            // requests stay in the bounded read buffer.
            if (!outputRoom() && m_options.costs && m_options.costs->outputFull(m_addressKey)
                && m_socket->bytesAvailable() > 0) {
                // The address's clients hold their share of unsent replies and
                // this one asks for more: it goes on only if it takes what it has.
                m_flushing = true;
                m_socket->flush();
                m_flushing = false;
                if (!m_socket)
                    return; // the flush found the connection gone
                countOutput();
                if (m_socket->bytesToWrite() > 0) {
                    ServiceLog::info(QStringLiteral("a client of %1 asks for more without taking its replies while its "
                                                    "network holds %2 unsent bytes; closing"),
                                     m_addressKey, m_options.costs->output(m_addressKey));
                    finish();
                    return;
                }
            }
            if (!outputRoom()) {
                if (!m_paused)
                    m_timer.start(kRequestTimeoutMs); // the client's time to take its replies
                m_paused = true;
                unpauseIfRoom(); // waits for the address when that is what is full
                return;
            }
            if (!readHead())
                return;
            continue;
        }
        if (m_state == State::Discard) {
            const qint64 skipped = m_socket->skip(m_discard);
            if (skipped <= 0)
                return;
            m_discard -= skipped;
            if (m_discard > 0)
                return;
            nextRequest();
            continue;
        }
        // Body
        const qint64 missing = m_contentLength - m_request.body.size();
        if (missing > 0) {
            const QByteArray chunk = m_socket->read(missing);
            m_request.body.append(chunk);
            if (m_request.body.size() < m_contentLength)
                return;
        }
        ready();
    }
}

// A phone's request waits for its address's turn; the DJ's run at once.
void HttpConnection::ready()
{
    if (!m_options.turns || !m_options.costs || m_request.signedIn) {
        dispatch();
        return;
    }
    m_state = State::Queued;
    m_options.turns->add(m_addressKey, quintptr(this), [this] {
        const ThreadCharge charge = threadCharge();
        m_state = State::Body;
        const qint64 took = dispatch();
        processBuffered();
        return took;
    });
}

// Reads one request head once it is complete in the socket buffer. The head
// is only peeked until it is known not to be a WebSocket upgrade, so that
// the upgrade can be handed over with its handshake still unread.
bool HttpConnection::readHead()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available == 0)
        return false;
    const QByteArray peeked = m_socket->peek(qMin<qint64>(available, kMaxHeadBytes + 4));
    int end = peeked.indexOf("\r\n\r\n");
    if (end < 0) {
        if (peeked.size() > kMaxHeadBytes)
            failAndClose(431, QStringLiteral("request head too large"));
        return false;
    }
    const QByteArray head = peeked.left(end);
    const QList<QByteArray> lines = head.split('\n');
    HttpRequest request;
    request.peer = m_request.peer;
    request.local = m_request.local;

    const QByteArray requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(1).startsWith('/')) {
        m_socket->skip(end + 4);
        failAndClose(400, QStringLiteral("malformed request line"));
        return false;
    }
    const QByteArray version = parts.at(2);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        m_socket->skip(end + 4);
        failAndClose(505, QStringLiteral("only HTTP/1.1 is spoken here"));
        return false;
    }
    request.method = parts.at(0);
    const QByteArray target = parts.at(1);
    const int q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    request.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0)
        request.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));

    bool bad = lines.size() - 1 > kMaxHeaders;
    for (int i = 1; i < lines.size() && !bad; ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t')) {
            bad = true;
            break;
        }
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            bad = true;
            break;
        }
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    if (bad) {
        m_socket->skip(end + 4);
        failAndClose(400, QStringLiteral("malformed request headers"));
        return false;
    }

    const QByteArray connection = request.header("connection").toLower();
    m_keepAlive = version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");

    if (request.header("upgrade").toLower() == "websocket") {
        // Let go of the socket first: the WebSocket side starts reading it at once.
        // The live channel bounds its reading itself.
        QTcpSocket *socket = m_socket;
        socket->disconnect(this);
        if (m_upgrade && m_upgrade(socket, request)) {
            m_finished = true;
            m_socket = nullptr;
            countOutput();
            m_timer.stop();
            Q_EMIT closed();
            deleteLater();
            return false;
        }
        attach();
        m_socket->skip(end + 4);
        failAndClose(400, QStringLiteral("unsupported upgrade request"));
        return false;
    }

    m_socket->skip(end + 4); // consume the head

    if (request.hasHeader("transfer-encoding")) {
        failAndClose(501, QStringLiteral("chunked bodies are not supported; send Content-Length"));
        return false;
    }
    // One length only: a second, different one would let the rest of the
    // body be read as another request.
    QByteArray lengthText;
    for (const auto &h : request.headers) {
        if (h.first != "content-length")
            continue;
        if (!lengthText.isNull() && h.second != lengthText) {
            failAndClose(400, QStringLiteral("conflicting Content-Length headers"));
            return false;
        }
        lengthText = h.second;
    }
    qint64 length = 0;
    if (!lengthText.isNull()) {
        bool ok = !lengthText.isEmpty() && lengthText.size() <= 18;
        for (char c : lengthText)
            ok = ok && c >= '0' && c <= '9';
        length = ok ? lengthText.toLongLong(&ok) : -1;
        if (!ok || length < 0) {
            failAndClose(400, QStringLiteral("invalid Content-Length"));
            return false;
        }
    }
    const bool expectContinue = request.header("expect").toLower() == "100-continue";
    if (m_headCheck) {
        const std::optional<HttpResponse> refusal = m_headCheck(request, length);
        m_charge.exempt = request.signedIn;
        if (refusal) {
            refuse(*refusal, length, expectContinue);
            return m_state != State::Closing;
        }
    }
    if (!request.signedIn && m_options.pace) {
        switch (m_options.pace(this)) {
        case Pace::Go:
            break;
        case Pace::Refuse:
            closeAfter(m_options.pacedRefusal);
            return false;
        case Pace::Wait:
            m_request = std::move(request);
            m_contentLength = length;
            m_expectContinue = expectContinue;
            m_state = State::Waiting;
            m_timer.start(kRequestTimeoutMs);
            return false;
        }
    }
    return startRequest(std::move(request), length, expectContinue);
}

// The head is accepted: the body is read next (a refusal for want of
// budget drops it).
bool HttpConnection::startRequest(HttpRequest request, qint64 length, bool expectContinue)
{
    if (length > 0 && m_options.costs && !request.signedIn) {
        if (!m_options.costs->reserveBody(m_addressKey, length)) {
            HttpResponse busy = HttpResponse::error(
                429, QStringLiteral("your network is sending too much at once; try again shortly"), QStringLiteral("wait"));
            busy.addHeader("Retry-After", "5");
            refuse(busy, length, expectContinue);
            return m_state != State::Closing;
        }
        m_reservedShare = length;
    }
    if (length > 0 && m_options.bodyBudget) {
        const qint64 held = m_reservedShare > 0 ? m_options.costs->bodyBytes(m_addressKey) : 0;
        if (!m_options.bodyBudget->tryReserve(length, held)) {
            releaseBody();
            HttpResponse busy = HttpResponse::error(503, QStringLiteral("the service is receiving too much at once; try again shortly"));
            busy.addHeader("Retry-After", "5");
            refuse(busy, length, expectContinue);
            return m_state != State::Closing;
        }
        m_reserved = length;
    }
    if (length > 0 && expectContinue) {
        watchSending(m_socket->write("HTTP/1.1 100 Continue\r\n\r\n"));
        countOutput();
    }

    m_request = std::move(request);
    // Room grows as the bytes come; the whole announced length is counted
    // against the budgets above, not allocated before it is sent.
    m_request.body.reserve(qMin(length, kBodyChunkBytes));
    m_contentLength = length;
    m_state = State::Body;
    m_timer.start(kRequestTimeoutMs); // the head is in: the body has the longer time
    return true;
}

void HttpConnection::resume()
{
    if (m_state != State::Waiting || !m_socket)
        return;
    const ThreadCharge charge = threadCharge();
    HttpRequest request = std::move(m_request);
    m_request = HttpRequest {};
    m_request.peer = request.peer;
    m_request.local = request.local;
    m_state = State::Head;
    startRequest(std::move(request), m_contentLength, m_expectContinue);
    processBuffered();
}

// Answers a request refused from its head. Its body is dropped unread when
// the connection can go on; a client waiting for "100 Continue" never sends
// it, and bodies too large to skip close the connection.
void HttpConnection::refuse(const HttpResponse &response, qint64 contentLength, bool expectContinue)
{
    if (response.status == 413 || contentLength > kMaxDiscardBytes || (expectContinue && contentLength > 0)
        || !m_keepAlive) {
        closeAfter(response);
        return;
    }
    writeResponse(response, true);
    if (contentLength > 0) {
        m_discard = contentLength;
        m_state = State::Discard;
        m_timer.start(kRequestTimeoutMs);
        return;
    }
    nextRequest();
}

qint64 HttpConnection::dispatch()
{
    HttpResponse response;
    // A phone's request is charged the thread time it took, less the work it
    // did for every guest, and what it made another lane spend or stale.
    const qint64 cpuBefore = m_options.costs && !m_request.signedIn ? AddressCosts::threadCpuNs() : -1;
    try {
        response = m_handler(m_request);
    } catch (...) {
        response = HttpResponse::error(500, QStringLiteral("internal error"));
    }
    const qint64 took = cpuBefore >= 0 ? AddressCosts::threadCpuNs() - cpuBefore : 0;
    if (cpuBefore >= 0) {
        const qint64 charged
            = took - response.sharedWorkNs + response.causedCostNs; // the shared work lies within `took`
        m_options.costs->charge(m_addressKey, charged, AddressCosts::nowMs());
        m_charge.chargedNs += took; // the rest of the scope's time is the connection's own
        if (m_options.onCharged)
            m_options.onCharged(response, took, charged);
    }
    releaseBody();
    const bool keepAlive = m_keepAlive;
    if (response.durableMark != 0 && m_options.disk && !m_options.disk->isDurable(response.durableMark)) {
        // Answered once the write is on disk; nothing more is read meanwhile.
        m_state = State::Durable;
        m_options.disk->whenDurable(response.durableMark, this, [this, response, keepAlive](bool stored) {
            if (m_state != State::Durable || !m_socket)
                return;
            const ThreadCharge charge = threadCharge();
            answer(stored ? response
                          : HttpResponse::error(500, QStringLiteral("the service could not make sure this was stored; "
                                                                    "please check and try again")),
                   keepAlive);
            processBuffered();
        });
        return took;
    }
    answer(response, keepAlive);
    return took;
}

void HttpConnection::answer(const HttpResponse &response, bool keepAlive)
{
    writeResponse(response, keepAlive);
    const QHostAddress peer = m_request.peer;
    const QHostAddress local = m_request.local;
    m_request = HttpRequest{};
    m_request.peer = peer;
    m_request.local = local;
    m_contentLength = 0;
    if (!keepAlive) {
        m_state = State::Closing;
        m_timer.start(kLingerMs);
        m_socket->disconnectFromHost();
        return;
    }
    nextRequest();
}

bool HttpConnection::isIdle() const
{
    return m_socket && !m_finished && m_state == State::Head && !m_inRequest && m_socket->bytesToWrite() == 0;
}

bool HttpConnection::isIncomplete() const
{
    if (!m_socket || m_finished)
        return false;
    switch (m_state) {
    case State::Head: return m_inRequest || m_paused || m_socket->bytesToWrite() > 0;
    case State::Waiting:
    case State::Discard: return true;
    case State::Body: return !m_request.signedIn;
    case State::Queued:
    case State::Durable:
    case State::Closing: return false;
    }
    return false;
}

// The first byte of a request is in: its head has a short time to complete.
void HttpConnection::beginRequest()
{
    m_inRequest = true;
    m_requestStartedAt = QDateTime::currentMSecsSinceEpoch();
    m_timer.start(m_options.headTimeoutMs);
}

QHostAddress HttpConnection::peerAddress() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

void HttpConnection::nextRequest()
{
    m_state = State::Head;
    m_discard = 0;
    m_idleSince = QDateTime::currentMSecsSinceEpoch();
    m_inRequest = false;
    if (m_socket->bytesAvailable() > 0) {
        beginRequest();
        nextTurn();
    } else {
        m_timer.start(kIdleTimeoutMs);
    }
}

void HttpConnection::releaseBody()
{
    if (m_reserved > 0 && m_options.bodyBudget)
        m_options.bodyBudget->release(m_reserved);
    m_reserved = 0;
    if (m_reservedShare > 0 && m_options.costs)
        m_options.costs->releaseBody(m_addressKey, m_reservedShare);
    m_reservedShare = 0;
}

void HttpConnection::writeResponse(const HttpResponse &response, bool keepAlive)
{
    if (!m_socket)
        return;
    QByteArray out;
    out.reserve(response.body.size() + 256);
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.body.isEmpty() || response.status != 204)
        out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += response.body;
    watchSending(m_socket->write(out));
    countOutput();
}

void HttpConnection::failAndClose(int status, const QString &message)
{
    closeAfter(HttpResponse::error(status, message));
}

void HttpConnection::closeAfter(const HttpResponse &response)
{
    if (!m_socket || m_state == State::Closing)
        return;
    releaseBody();
    writeResponse(response, false);
    m_state = State::Closing;
    m_timer.start(kLingerMs);
    m_socket->disconnectFromHost();
}

// Closed by the service for another peer's newcomer: its close is its own
// address's from here, not from the start of the listener's turn.
void HttpConnection::evict()
{
    const ThreadCharge charge = threadCharge(AddressCosts::threadCpuNs());
    finish();
}

void HttpConnection::finish()
{
    if (m_finished)
        return;
    const ThreadCharge charge = threadCharge();
    m_finished = true;
    if (m_options.turns)
        m_options.turns->forget(quintptr(this));
    m_timer.stop();
    m_sendTimer.stop();
    releaseBody();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        // Freed with the connection, never within its own signal.
        m_closedSocket = std::exchange(m_socket, nullptr);
    }
    countOutput();
    Q_EMIT closed();
    deleteLater();
}

#include "moc_HttpConnection.cpp"
