/*
 * Turns the text frames of a live channel into typed values and builds the address and the join
 * frame the client needs, keeping no state between calls. classifyFrame tells the kind of a
 * received frame by its first characters alone. heartbeatFromOpenPacket, refusalReason and
 * decodeEventFrame then each cut off the prefix of their own kind and parse the rest as JSON.
 * Input that does not parse never raises an error: it ends in default heartbeat values, a fixed
 * text or an empty optional.
 */
#include "LiveFrames.h"

#include "model/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace jukora::live {

namespace {

// EIO=4 asks for Engine.IO protocol 4, in which the server pings and the client answers with a
// pong; transport=websocket skips the long-polling start.
constexpr QStringView kChannelPath = u"/ws/?EIO=4&transport=websocket";

// A positive whole number of milliseconds under key, within the heartbeat's
// bounds, if the packet holds one.
std::optional<std::chrono::milliseconds> heartbeatMillis(const json::Value &object, QStringView key)
{
    const std::optional<qint64> value = object.value(key).exactInteger();
    // Zero and negatives count as absent instead of being raised to the minimum: 0 leaves the
    // default in place, while 500 becomes 1000 and 900000 becomes 600000.
    if (!value || *value <= 0)
        return std::nullopt;
    return std::clamp(std::chrono::milliseconds(*value), Heartbeat::kMinimum, Heartbeat::kMaximum);
}

// Reads the list under key from an event's payload, all or nothing.
template <typename T>
std::optional<QList<T>> decodeList(const json::Value &payload, QStringView key)
{
    if (!payload.isObject())
        return std::nullopt;
    json::Reader reader(payload, json::Path(), std::make_shared<json::detail::State>());
    QList<T> list = reader.required<QList<T>>(key);
    // The reader notes a failure instead of throwing it, so it has to be asked before the list is
    // used; otherwise a partly read list would pass for the complete one.
    if (reader.failed())
        return std::nullopt;
    return list;
}

// For events whose fields are not decoded here: the object is passed on as it came, and a payload
// of another type gives nothing.
std::optional<QJsonObject> objectPayload(const json::Value &payload)
{
    if (!payload.isObject())
        return std::nullopt;
    return payload.toQJsonValue().toObject();
}

} // namespace

QString channelUrl(const QString &serverBaseUrl)
{
    QString url = serverBaseUrl;
    url.replace(QStringLiteral("https://"), QStringLiteral("wss://"));
    url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    return url + kChannelPath.toString();
}

FrameKind classifyFrame(QStringView frame)
{
    // The first digit is the Engine.IO packet type; for type 4, a message, the second digit is the
    // Socket.IO packet type. No two of these tests match the same frame, so their order does not
    // matter.
    if (frame.startsWith(u'0'))
        return FrameKind::open;
    // Compared whole, so a ping that carries data, such as "2probe", is not taken for a heartbeat.
    if (frame == u"2")
        return FrameKind::ping;
    if (frame == u"3")
        return FrameKind::pong;
    if (frame.startsWith(u"40"))
        return FrameKind::namespaceConnected;
    if (frame.startsWith(u"42"))
        return FrameKind::event;
    if (frame.startsWith(u"41"))
        return FrameKind::namespaceLeft;
    if (frame.startsWith(u"44"))
        return FrameKind::namespaceRefused;
    return FrameKind::other;
}

QString refusalReason(QStringView frame)
{
    // Socket.IO 4 sends {"message": …}; older servers a bare JSON text, which
    // the JSON reader takes only inside an array.
    QString reason;
    // The prefix is cut off unchecked, so the frame has to be one that classifyFrame calls
    // namespaceRefused.
    if (const auto document = json::Document::parse(frame.mid(2).toUtf8())) {
        const json::Value payload = document->root();
        reason = payload.isObject() ? payload.value(u"message").toString() : payload.toString();
    }
    if (reason.size() > kMaxRefusalLength) {
        reason.truncate(kMaxRefusalLength);
        // The cut can fall between the two halves of a surrogate pair; the lone first half is
        // dropped, which leaves 199 characters.
        if (reason.back().isHighSurrogate())
            reason.chop(1);
    }
    for (QChar &c : reason) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    // Trimmed after the control characters became spaces, so a reason made only of those ends up
    // empty and gets the fixed text.
    reason = reason.trimmed();
    return reason.isEmpty() ? QStringLiteral("The server refused the live channel") : reason;
}

Heartbeat heartbeatFromOpenPacket(QStringView frame)
{
    Heartbeat heartbeat;
    if (!frame.startsWith(u'0'))
        return heartbeat;
    const auto document = json::Document::parse(frame.mid(1).toUtf8());
    if (!document || !document->root().isObject())
        return heartbeat;
    const json::Value packet = document->root();
    // Each value stands alone: an interval of 500 with no timeout gives 1000 and the default
    // 20000, a deadline of 21000 ms.
    if (const auto interval = heartbeatMillis(packet, u"pingInterval"))
        heartbeat.pingInterval = *interval;
    if (const auto timeout = heartbeatMillis(packet, u"pingTimeout"))
        heartbeat.pingTimeout = *timeout;
    return heartbeat;
}

QString joinFrame(const QString &eventId, const std::optional<QString> &token)
{
    json::Writer join;
    join.set(QStringLiteral("eventId"), eventId);
    // An empty token is left out like a missing one, so the frame never carries "token":"".
    if (token && !token->isEmpty())
        join.set(QStringLiteral("token"), *token);
    const QJsonArray packet {QStringLiteral("join-dj"), join.object()};
    // For event "e1" without a token this gives 42["join-dj",{"eventId":"e1"}].
    return QStringLiteral("42") + QString::fromUtf8(QJsonDocument(packet).toJson(QJsonDocument::Compact));
}

std::optional<LiveEvent> decodeEventFrame(QStringView frame)
{
    if (!frame.startsWith(u"42"))
        return std::nullopt;
    const auto document = json::Document::parse(frame.mid(2).toUtf8());
    if (!document || !document->root().isArray())
        return std::nullopt;
    json::Value::Cursor packet = document->root().cursor();
    // The cursor stands before the first element until next() is called, and the name must be read
    // before the following next() moves on to the payload.
    if (!packet.next() || !packet.value().isString())
        return std::nullopt;
    const QString name = packet.value().toString();
    // Only the second element is the payload; later ones are never read.
    const json::Value payload = packet.next() ? packet.value() : json::Value();

    // A known name whose payload does not decode falls through to the last return, just like an
    // unknown name.
    if (name == u"requests-updated") {
        if (auto requests = decodeList<MusicRequest>(payload, u"requests"))
            return event::RequestsUpdated {std::move(*requests)};
    } else if (name == u"new-request") {
        if (auto requests = decodeList<MusicRequest>(payload, u"requests"))
            return event::NewRequest {std::move(*requests)};
    } else if (name == u"new-message") {
        if (auto messages = decodeList<GuestMessage>(payload, u"messages"))
            return event::NewMessage {std::move(*messages)};
    } else if (name == u"guest-count") {
        // The payload is the bare number, not an object: 42["guest-count",12] gives a count of 12.
        if (const auto count = payload.exactInteger())
            return event::GuestCount {*count};
    } else if (name == u"now-playing") {
        if (payload.isObject()) {
            if (auto info = json::decodeValue<NowPlayingInfo>(payload))
                return event::NowPlaying {std::move(*info)};
        }
    } else if (name == u"preferences-updated") {
        if (auto object = objectPayload(payload))
            return event::PreferencesUpdated {std::move(*object)};
    } else if (name == u"contest-updated") {
        if (auto object = objectPayload(payload))
            return event::ContestUpdated {std::move(*object)};
    } else if (name == u"contest-winner") {
        if (auto object = objectPayload(payload))
            return event::ContestWinner {std::move(*object)};
    } else if (name == u"contest-entry") {
        if (auto object = objectPayload(payload))
            return event::ContestEntry {std::move(*object)};
    } else if (name == u"ad-show") {
        if (auto object = objectPayload(payload))
            return event::AdShow {std::move(*object)};
    } else if (name == u"ad-hide") {
        // Any payload is ignored, so hiding an ad cannot fail on its content.
        return event::AdHide {};
    }
    return std::nullopt;
}

} // namespace jukora::live
