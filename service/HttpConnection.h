#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "ThreadCharge.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

class AddressCosts;
class FairTurnsRunner;
class BodyBudget;
class DiskSync;

// One client connection speaking HTTP/1.1 with keep-alive. Bodies need a
// Content-Length; a WebSocket upgrade is handed over untouched (the
// handshake bytes stay in the socket).
//
// Hostile clients are expected: whether a request may go on (its route,
// its token, its body size) is decided from the head before any body byte
// is read, a body reserves its size from a budget shared by all
// connections, and the connection stops reading while its unsent replies
// exceed a cap, so a client that sends but never reads holds little.
//
// The reply of a request that wrote waits until the write is on disk; the
// connection reads its next request only after that reply went out (others
// are answered meanwhile).
//
// One request per turn of the event loop: the next request pipelined on a
// connection is taken in a later turn, after the other connections had
// theirs, so a connection that pipelines cannot hold the thread.
//
// A phone's connections (Options::costs) also count against its address:
// the time its requests take and its accept and close cost, its bodies
// being received and its replies not yet taken (AddressCosts). With Options::turns a phone's request, once
// read whole, waits for its address's fair turn of the thread.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;
    // A reply refuses the request from its head alone; nullopt lets it go on.
    using HeadCheck = std::function<std::optional<HttpResponse>(HttpRequest &, qint64 contentLength)>;
    // Returns true when it took the socket; false lets the connection answer 400.
    using UpgradeHandler = std::function<bool(QTcpSocket *, const HttpRequest &)>;
    // Whether a request without a DJ's bearer, its head read and accepted,
    // goes on now, waits for resume() (nothing more is read meanwhile) or
    // is refused with Options::pacedRefusal and its connection closed.
    enum class Pace { Go, Wait, Refuse };
    using Pacer = std::function<Pace(HttpConnection *)>;

    struct Options
    {
        BodyBudget *bodyBudget = nullptr;
        qint64 maxPendingOutput = 1024 * 1024;
        // A reply with a durableMark waits for it here; none: sent at once.
        DiskSync *disk = nullptr;
        // A request head must be complete this long after its first byte.
        int headTimeoutMs = 10'000;
        Pacer pace;
        HttpResponse pacedRefusal;
        // The budgets of the connection's address; none: not counted.
        AddressCosts *costs = nullptr;
        // Requests without a DJ's bearer run in their address's turn (with costs).
        FairTurnsRunner *turns = nullptr;
        // Unsent reply bytes of which the client takes none for this long
        // close the connection.
        int sendStallMs = 15'000;
        // Tests: told what each counted request took and was charged.
        std::function<void(const HttpResponse &, qint64 tookNs, qint64 chargedNs)> onCharged;
        // With costs: the thread's CPU time (AddressCosts::threadCpuNs) when
        // accepting the connection began; from there to the end of its
        // making is its address's. -1: from its making on.
        qint64 acceptStartCpuNs = -1;
    };

    static constexpr qint64 kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxHeaders = 100;
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    // A body's first allocation; it grows as the bytes come.
    static constexpr qint64 kBodyChunkBytes = 64 * 1024;
    // A refused body up to this size is read and dropped so the connection
    // stays usable; larger ones close it.
    static constexpr qint64 kMaxDiscardBytes = 64LL * 1024 * 1024;
    static constexpr int kIdleTimeoutMs = 60'000;
    // From a complete head until the request's body is in.
    static constexpr int kRequestTimeoutMs = 60'000;
    // How long a closing connection may take to hand over its last reply.
    static constexpr int kLingerMs = 10'000;

    HttpConnection(QTcpSocket *socket, Handler handler, HeadCheck headCheck, UpgradeHandler upgrade, Options options,
                   QObject *parent = nullptr);
    ~HttpConnection() override;

    // Reply bytes written but not yet taken by the client.
    qint64 pendingOutput() const;
    // Whether reading is stopped until the client takes its replies.
    bool isPaused() const { return m_paused; }
    // Between requests with every reply taken: closing it loses nothing.
    bool isIdle() const;
    // When it last became idle (a monotonic clock in ms).
    qint64 idleSince() const { return m_idleSince; }
    // A request begun and not complete whose head carried no DJ's bearer
    // (a head or a body still coming, a refused body being dropped), or
    // replies the client does not take (with or without requests waiting
    // behind them): closing it under pressure loses nothing the client is
    // still taking.
    bool isIncomplete() const;
    // When the request under way began (the same clock).
    qint64 requestStartedAt() const { return m_requestStartedAt; }
    QHostAddress peerAddress() const;
    // Closes the connection at once (the service needs its slot).
    void evict();
    // The request held by Pace::Wait goes on.
    void resume();
    bool isWaiting() const { return m_state == State::Waiting; }

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent *event) override;

private:
    // Durable: a reply waits for the disk (Options::disk). Waiting: a
    // request waits for its turn (Options::pace), its body unread. Queued:
    // read whole, it waits for its address's turn (Options::turns).
    enum class State { Head, Waiting, Body, Discard, Queued, Durable, Closing };

    void attach();
    void onReadyRead();
    void onBytesWritten();
    void processBuffered();
    bool readHead();
    bool startRequest(HttpRequest request, qint64 length, bool expectContinue);
    void refuse(const HttpResponse &response, qint64 contentLength, bool expectContinue);
    // Runs the request; returns the thread time it took (ns).
    qint64 dispatch();
    void ready();
    void answer(const HttpResponse &response, bool keepAlive);
    void nextRequest();
    void releaseBody();
    void writeResponse(const HttpResponse &response, bool keepAlive);
    void failAndClose(int status, const QString &message);
    void closeAfter(const HttpResponse &response);
    void finish();
    void beginRequest();
    // The next request waits for a later turn of the event loop.
    void nextTurn();
    // Keeps the address's count of unsent bytes current.
    void countOutput();
    // Reply bytes the client has not taken: here and in the socket's buffer.
    qint64 untaken() const;
    void watchSending(qint64 written);
    void checkSending();
    bool outputRoom() const;
    // Reading stopped for unsent replies goes on once there is room again.
    void unpauseIfRoom();
    // Charges the address everything the connection costs the thread from
    // its making to its end (ThreadCharge): the socket's read or write before
    // it when the loop's socket turn brought it, the parsing, routing and
    // answering, the close. What dispatch() charged itself within it is not
    // charged again. From `startNs` (the thread's CPU time) when given.
    ThreadCharge threadCharge(qint64 startNs = -1) { return {m_options.costs, m_addressKey, m_charge, startNs}; }

    QPointer<QTcpSocket> m_socket;
    // Closed, freed with the connection (whose address pays for that).
    QPointer<QTcpSocket> m_closedSocket;
    Handler m_handler;
    HeadCheck m_headCheck;
    UpgradeHandler m_upgrade;
    Options m_options;
    QTimer m_timer;
    State m_state = State::Head;
    HttpRequest m_request;
    qint64 m_contentLength = 0;
    bool m_expectContinue = false; // of the request that waits for its turn
    qint64 m_reserved = 0;
    qint64 m_reservedShare = 0; // of the address's body share
    QString m_addressKey;       // with Options::costs
    qint64 m_outputCounted = 0; // unsent bytes the address was told of
    QTimer m_sendTimer;
    qint64 m_untakenAtCheck = 0;
    bool m_turnPending = false;
    bool m_waitingForAddress = false;
    bool m_flushing = false;
    qint64 m_discard = 0;
    bool m_keepAlive = true;
    bool m_finished = false;
    bool m_inRequest = false;
    qint64 m_idleSince = 0;
    qint64 m_requestStartedAt = 0;
    bool m_paused = false;
    // Its ThreadCharge scopes; exempt while the last request head carried a
    // DJ's valid bearer.
    ThreadCharge::Nesting m_charge;
};
