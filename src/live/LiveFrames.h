#pragma once

// The text frames of the live channel: Engine.IO 4 packets carrying Socket.IO
// packets on the default namespace. Pure functions, so the framing can be
// checked without a socket.

#include "model/DJEvent.h"
#include "model/MusicRequest.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

namespace jukora::live {

// The channel URL for a server base URL: "https://" becomes "wss://", then
// "http://" becomes "ws://" (plain text replacement), and
// "/ws/?EIO=4&transport=websocket" is appended as it is.
QString channelUrl(const QString &serverBaseUrl);

// What a received frame is, by its leading characters.
enum class FrameKind {
    open,               // "0…"  Engine.IO open packet
    ping,               // "2"   Engine.IO ping (whole frame)
    pong,               // "3"   Engine.IO pong (whole frame)
    namespaceConnected, // "40…" Socket.IO connect acknowledged
    event,              // "42…" Socket.IO event
    namespaceLeft,      // "41…" Socket.IO disconnect from the service
    namespaceRefused,   // "44…" Socket.IO connect error
    other,              // everything else is ignored
};

FrameKind classifyFrame(QStringView frame);

// The reason of a connect error ("44{"message":…}", or "44" and a bare JSON
// text): control characters become spaces and at most kMaxRefusalLength
// characters are kept; a fixed text when the frame names none.
QString refusalReason(QStringView frame);
inline constexpr qsizetype kMaxRefusalLength = 200;

// The heartbeat the service announces in its open packet. The defaults are
// Engine.IO's own, used until the open packet says otherwise.
struct Heartbeat {
    // Each value is kept within these bounds, so that a watchdog timer can
    // always hold their sum.
    static constexpr std::chrono::milliseconds kMinimum {1000};
    static constexpr std::chrono::milliseconds kMaximum {600000};

    std::chrono::milliseconds pingInterval {25000};
    std::chrono::milliseconds pingTimeout {20000};

    // How long the link may stay silent before it counts as dead.
    std::chrono::milliseconds deadline() const { return pingInterval + pingTimeout; }
    bool operator==(const Heartbeat &) const = default;
};

// The heartbeat of an open packet ("0{…}"); a missing, unreadable or
// non-positive value keeps its default, any other is brought within the bounds.
Heartbeat heartbeatFromOpenPacket(QStringView frame);

// Frames the client sends.
inline constexpr QStringView kNamespaceConnectFrame = u"40";
inline constexpr QStringView kPongFrame = u"3";
// "42" + ["join-dj",{"eventId":…}], written by the JSON writer. With a
// token, the DJ's access token rides along as "token": the service shows
// the guests' own identifiers only to the event's owner.
QString joinFrame(const QString &eventId, const std::optional<QString> &token = std::nullopt);

// The events the service pushes, decoded into typed values.
namespace event {
struct RequestsUpdated {
    QList<MusicRequest> requests;
    bool operator==(const RequestsUpdated &) const = default;
};
struct NewRequest {
    QList<MusicRequest> requests; // the complete list, the new request included
    bool operator==(const NewRequest &) const = default;
};
struct NewMessage {
    QList<GuestMessage> messages; // the complete list, the new message included
    bool operator==(const NewMessage &) const = default;
};
struct GuestCount {
    qint64 count = 0;
    bool operator==(const GuestCount &) const = default;
};
struct NowPlaying {
    NowPlayingInfo info;
    bool operator==(const NowPlaying &) const = default;
};
struct PreferencesUpdated {
    QJsonObject payload;
    bool operator==(const PreferencesUpdated &) const = default;
};
struct ContestUpdated {
    QJsonObject payload;
    bool operator==(const ContestUpdated &) const = default;
};
struct ContestWinner {
    QJsonObject payload;
    bool operator==(const ContestWinner &) const = default;
};
struct ContestEntry {
    QJsonObject payload;
    bool operator==(const ContestEntry &) const = default;
};
struct AdShow {
    QJsonObject payload;
    bool operator==(const AdShow &) const = default;
};
struct AdHide {
    bool operator==(const AdHide &) const = default;
};
} // namespace event

using LiveEvent = std::variant<event::RequestsUpdated, event::NewRequest, event::NewMessage, event::GuestCount,
                               event::NowPlaying, event::PreferencesUpdated, event::ContestUpdated,
                               event::ContestWinner, event::ContestEntry, event::AdShow, event::AdHide>;

// Decodes an event frame ("42[…]"). Nothing for a frame that is not a JSON
// array opened by a text, for an unknown event name (compared exactly) and for
// a payload that does not decode; a list event never comes back in part.
std::optional<LiveEvent> decodeEventFrame(QStringView frame);

} // namespace jukora::live
