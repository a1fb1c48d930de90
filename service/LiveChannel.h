#pragma once

#include "PushPacer.h"
#include "ServiceConfig.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <mutex>
#include <optional>

class AddressCosts;
class QWebSocket;
class QWebSocketServer;
struct HttpRequest;

// How many of an event's owner's consoles each lane's channel holds (venue
// mode: two lanes, each with its own sockets), so a lane hands the DJ's
// pushes to the other only when that one has a console of the event.
class DjRooms
{
public:
    void set(int lane, const QString &eventId, int consoles)
    {
        std::lock_guard lock(m_mutex);
        if (consoles > 0)
            m_consoles[lane & 1].insert(eventId, consoles);
        else
            m_consoles[lane & 1].remove(eventId);
    }
    int consoles(int lane, const QString &eventId) const
    {
        std::lock_guard lock(m_mutex);
        return m_consoles[lane & 1].value(eventId);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, int> m_consoles[2];
};

// The live channel: Engine.IO 4 over WebSocket carrying Socket.IO packets
// on the namespace "/". A DJ console joins an event's DJ room with
// "join-dj"; the guest page joins its guest room with "join-guest".
class LiveChannel : public QObject
{
    Q_OBJECT

public:
    struct GuestStates
    {
        int active = 0;
        int idle = 0;
        int hidden = 0;
        int total() const { return active + idle + hidden; }
    };

    explicit LiveChannel(const ServiceConfig &config, QObject *parent = nullptr);
    ~LiveChannel() override;

    // Whether a join for this event may be accepted.
    void setEventExists(std::function<bool(const QString &)> check) { m_eventExists = std::move(check); }
    // What an access token given with a "join-dj" is for the event.
    enum class DjToken {
        Owner,    // the event's owner: the DJ room
        NotOwner, // a signed-in DJ who does not own the event: the guests' view
        Refused,  // expired or unknown: the socket is closed, so a console
                  // renews its token before it joins again
    };
    // The DJ room is the owner's: a "join-dj" without a token, or with another
    // DJ's, gets the guests' view (what emitToGuests sends) and nothing of the
    // DJ room. A token that has run out must not quietly turn the DJ's own
    // console into such a watcher: it would miss every request until it
    // happened to join again.
    void setDjVerifier(std::function<DjToken(const QString &eventId, const QString &token)> check)
    {
        m_verifyDj = std::move(check);
    }

    // The budgets of the venue side's addresses: its phones' frames are
    // charged to them, and a page's state changes wait while its address
    // has spent its time. None: nothing is counted.
    void setAddressCosts(AddressCosts *costs) { m_costs = costs; }
    // Venue mode: each of the service's lanes has a channel of its own (the
    // DJ's machine's sockets on one thread, the phones' on another). What
    // one is told to push reaches the other's sockets too: `relay` hands a
    // call to the other lane's thread, queued.
    using Relay = std::function<void(std::function<void(LiveChannel &)>)>;
    void setRelay(Relay relay) { m_relay = std::move(relay); }
    // Where this channel (lane `lane`) tells how many owner's consoles it
    // holds per event and reads the other lane's: a push for the DJ is
    // handed over only when the other lane has a console of the event.
    void setDjRooms(DjRooms *rooms, int lane)
    {
        m_rooms = rooms;
        m_lane = lane;
    }
    // The owner's consoles of the event on this lane's channel.
    int djConsoles(const QString &eventId) const { return m_djConsoles.value(eventId); }
    // On this lane's channel or the other's.
    bool djListens(const QString &eventId) const;

    // Takes an upgrade request for "/ws/"; false when the request is not ours.
    bool accept(QTcpSocket *socket, const HttpRequest &request);

    // To the owner's consoles only.
    void emitToDj(const QString &eventId, const QString &name, const QJsonValue &payload = QJsonValue::Undefined);
    // A whole list for the owner's consoles, as one WebSocket text frame
    // (listFrame): the same bytes go to every console of the event, on both
    // lanes. A console still taking in the last list it was sent gets the
    // newest when it has.
    void emitListToDj(const QString &eventId, const QString &name, const QByteArray &frame);
    // The frame of the event `name` whose payload, `payloadSize` bytes of JSON
    // text (UTF-8), `appendPayload` appends: written once, in one buffer.
    static QByteArray listFrame(const QString &name, qsizetype payloadSize,
                                const std::function<void(QByteArray &)> &appendPayload);
    // To the guests' pages and the sockets that watch the guests' view.
    void emitToGuests(const QString &eventId, const QString &name, const QJsonValue &payload = QJsonValue::Undefined);
    void emitToSession(const QString &eventId, const QString &sessionId, const QString &name,
                       const QJsonValue &payload = QJsonValue::Undefined);
    // A hint that makes the guests' pages read the event again
    // ("requests-changed", "event-changed", "now-playing"). A whole room
    // reading at one instant, once per write, would queue hundreds of reads
    // behind each other: the pages get the hint in slices spread over
    // ServiceConfig::guestHintSpreadMs (a room of up to guestHintSlice pages
    // at once), and hints of the same name given meanwhile make one more
    // round after it, with the latest payload.
    void hintGuests(const QString &eventId, const QString &name, const QJsonValue &payload = QJsonValue::Undefined);

    // Closes one socket of the peer (ConnectionLimits::slotKey) to free its
    // slot: one that joined nothing, else with `guests` a guest's page or a
    // watcher of the guests' view, the least lively first. A DJ console is
    // never closed. False when the peer has no such socket.
    bool evictOne(const QString &slotKey, bool guests);

    // One guest per device, in the liveliest state of its pages; an address
    // counts at most ServiceConfig::guestDevicesPerAddress devices.
    GuestStates guestStates(const QString &eventId) const;
    int connectionCount() const { return m_clients.size(); }
    // Guests' pages and watchers of the guests' view (they share one cap).
    int audienceCount() const;
    // Frame bytes written but not yet taken by the clients.
    qint64 pendingOutput() const;
    void closeAll();

protected:
    // Frees a phone's socket that drop() closed, charging its address.
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The set or the states of an event's connected guests changed: at
    // once after a quiet spell, then at most once per
    // ServiceConfig::guestCountIntervalMs for the changes meanwhile.
    void guestsChanged(const QString &eventId);

private:
    // Dj: the owner's console; Viewer: a "join-dj" without the owner's token.
    enum class Role { None, Dj, Guest, Viewer };

    // A list for a console, held back until it has taken in the last one.
    struct HeldList {
        QByteArray frame;        // shared with the push, not copied
        bool newRequest = false; // a "new-request" it replaced: it goes out as one
    };

    struct Client
    {
        QString sid;
        QString peerKey; // ConnectionLimits::peerKey: whose seats it takes
        QString slotKey; // ConnectionLimits::slotKey: whose connection slot it holds
        bool namespaceOpen = false;
        Role role = Role::None;
        QString eventId;
        QString deviceId;
        QString sessionId;
        QString state = QStringLiteral("active");
        QString heldState;           // reported while its address had no credit
        QPointer<QTcpSocket> tcp;    // the connection under the WebSocket
        bool wholeFrame = false;     // it has room for the largest frame
        qint64 outputCounted = 0;    // unsent bytes its address was told of
        QTimer *stateTimer = nullptr; // applies heldState
        QTimer *pingTimer = nullptr;
        QTimer *timeoutTimer = nullptr;
        QTimer *joinTimer = nullptr;
        // Event frames held back while the client is behind, the latest per
        // event name, in the order they were last updated.
        QStringList deferredOrder;
        QHash<QString, QString> deferred;
        // A console's lists (emitListToDj) held back while it has not taken in
        // what it was sent: the newest of each list, by heldListKey().
        QHash<QString, HeldList> heldLists;
        qint64 deferredBytes = 0;
    };

    void onNewConnection();
    void onText(QWebSocket *socket, const QString &frame);
    void handleText(QWebSocket *socket, const QString &frame);
    void setGuestState(QWebSocket *socket, const QString &state);
    void onSocketEvent(QWebSocket *socket, const QString &name, const QJsonValue &payload);
    // How much of its input a socket reads ahead: a few frames, the largest
    // frame while one comes in, nothing while its address has spent its time.
    bool isCounted(const Client &client) const;
    void applyReading(Client &client);
    void holdReading(const QString &peerKey, qint64 forMs);
    void resumeReading();
    void adjustReading(QWebSocket *socket);
    void releaseWholeFrame(const QString &peerKey);
    // Frees a seat of the audience for a newcomer of this address when
    // another holds more than one seat more; false when it may not have one.
    bool makeSeatFor(const QString &peerKey);
    // 0: joined nothing; 1: watcher; 2 to 4: a guest hidden, idle, active.
    static int liveliness(const Client &client);
    // Forgets the event's counted guest states and tells guestsChanged.
    void guestsChangedAt(const QString &eventId);
    void leave(QWebSocket *socket);
    // Closes the client; a phone's address is charged its freeing (eventFilter).
    void drop(QWebSocket *socket);
    // Closes the client outside its frames' own charge (onText): a phone's
    // address is charged what that takes, from its socket's turn when that
    // brought the close, else from `startNs` or now (ThreadCharge).
    void dropCharged(QWebSocket *socket, qint64 startNs = -1);
    void send(QWebSocket *socket, const QString &frame);
    void countOutput(QWebSocket *socket);
    bool addressFull(QWebSocket *socket) const;
    bool addressOverfull(QWebSocket *socket) const;
    // An event frame: while the client is behind, it replaces the held-back
    // frame of the same name instead of queueing behind it.
    void deliver(QWebSocket *socket, Client &client, const QString &name, const QString &frame);
    // A list for a console: written at once when the console has taken in
    // everything it was sent, else held as the newest of its kind until it
    // has.
    void deliverList(QWebSocket *socket, Client &client, const QString &name, const QByteArray &frame);
    void sendWire(QWebSocket *socket, Client &client, const QByteArray &wire);
    void emitListToConsoles(const QString &eventId, const QString &name, const QByteArray &frame);
    // The kind of list a held list replaces: "new-request" and
    // "requests-updated" carry the same list.
    static QString heldListKey(const QString &name);
    void dropDeferred(Client &client, const QString &name);
    void flushDeferred(QWebSocket *socket);
    void dropLater(QWebSocket *socket);
    static QString eventFrame(const QString &name, const QJsonValue &payload);

    // One round of a hint to an event's guests (hintGuests).
    struct HintRound
    {
        QString eventId;
        QString name;
        QString frame;
        QList<QPointer<QWebSocket>> waiting; // not sent yet, in slices of `slice`
        qsizetype slice = 1;
        int ticksLeft = 0;                   // until the round's time is over
        std::optional<QString> next;         // hinted again meanwhile: the latest frame
        QTimer *timer = nullptr;
    };
    void startHintRound(HintRound &round, const QString &frame);
    // Hands the same push to the other lane's channel (not one it relayed).
    void relay(std::function<void(LiveChannel &)> call);
    // Whether the other lane holds a console of the event (or cannot say).
    bool otherLaneHasDj(const QString &eventId) const;
    void djConsolesChanged(const QString &eventId, int delta);
    void hintTick(const QString &key);

    const ServiceConfig &m_config;
    QWebSocketServer *m_server = nullptr;
    QHash<QWebSocket *, Client> m_clients;
    // guestStates() per event until its guests change (guestsChangedAt()).
    mutable QHash<QString, GuestStates> m_guestStates;
    std::function<bool(const QString &)> m_eventExists;
    std::function<DjToken(const QString &, const QString &)> m_verifyDj;
    QHash<QString, HintRound> m_hintRounds; // by event id and name
    AddressCosts *m_costs = nullptr;
    QHash<QObject *, QString> m_freeing; // phones' closed sockets until freed, with their addresses
    // Upgrades handed to the WebSocket server, by peer address and port,
    // until they come out of it.
    QHash<QString, QPointer<QTcpSocket>> m_handshakes;
    QHash<QString, qint64> m_heldReading; // addresses whose sockets read nothing, until (AddressCosts::nowMs)
    QTimer *m_readingTimer = nullptr;
    QHash<QString, QPointer<QWebSocket>> m_wholeFrameReaders; // per address
    PushPacer m_countPacer; // the DJ's guest count, per event
    Relay m_relay;
    bool m_relayed = false;
    DjRooms *m_rooms = nullptr;
    int m_lane = 0;
    QHash<QString, int> m_djConsoles; // the owner's consoles per event // running a push the other lane's channel relayed
};
