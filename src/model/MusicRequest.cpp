/*
 * Reads guest requests and messages from JSON, and makes them and the request status usable as
 * hash keys. Status texts are defined once, in toWire, and fromWire searches through them. The
 * hashes cover the same fields as the defaulted comparisons, so a field added to a struct belongs
 * in its hash too.
 */
#include "MusicRequest.h"

namespace jukora {

// Leaves out untouched when no status matches. A new status has to be in kAllRequestStatuses and
// in toWire's switch to be recognised here.
bool fromWire(QStringView text, RequestStatus &out)
{
    for (RequestStatus status : kAllRequestStatuses) {
        if (text == toWire(status)) {
            out = status;
            return true;
        }
    }
    return false;
}

QString toWire(RequestStatus status)
{
    switch (status) {
    case RequestStatus::pending:
        return QStringLiteral("pending");
    case RequestStatus::confirmed:
        return QStringLiteral("confirmed");
    case RequestStatus::declined:
        return QStringLiteral("declined");
    case RequestStatus::played:
        return QStringLiteral("played");
    }
    // Reached only by a value outside the enumerators. With no default label in the switch,
    // compilers can warn about a status that has no case.
    return QStringLiteral("pending");
}

// Five keys are required: id, title, artist, status and created_at. The others take the given
// fallback, except confirmed_at, which stays absent so that "not confirmed" differs from an empty
// text.
MusicRequest MusicRequest::decode(json::Reader &r)
{
    MusicRequest m;
    m.id = r.required<qint64>(u"id");
    m.trackId = r.value<qint64>(u"track_id", 0);
    m.title = r.required<QString>(u"title");
    m.artist = r.required<QString>(u"artist");
    m.bpm = r.value<double>(u"bpm", 0.0);
    m.keyNotation = r.value<QString>(u"key_notation", {});
    m.voteCount = r.value<qint64>(u"vote_count", 0);
    m.status = r.required<RequestStatus>(u"status");
    m.createdAt = r.required<QString>(u"created_at");
    m.confirmedAt = r.optional<QString>(u"confirmed_at");
    m.guestName = r.value<QString>(u"guest_name", {});
    return m;
}

namespace {

// A message flag: an integer first (non-zero is true); otherwise a boolean,
// with missing or null as false. Any other type fails the message.
bool readMessageFlag(json::Reader &r, QStringView key)
{
    // 0 gives false, 1 or 2 gives true; a JSON true is no integer and goes on to the boolean read.
    if (const auto integer = r.raw(key).exactInteger())
        return *integer != 0;
    return r.value<bool>(key, false);
}

} // namespace

GuestMessage GuestMessage::decode(json::Reader &r)
{
    GuestMessage m;
    m.id = r.required<qint64>(u"id");
    m.content = r.required<QString>(u"content");
    m.isRead = readMessageFlag(r, u"is_read");
    m.isDjReply = readMessageFlag(r, u"is_dj_reply");
    m.createdAt = r.required<QString>(u"created_at");
    m.guestName = r.value<QString>(u"guest_name", {});
    m.sessionId = r.value<QString>(u"session_id", {});
    m.deviceId = r.value<QString>(u"device_id", {});
    m.messageType = r.value<QString>(u"message_type", QStringLiteral("message"));
    return m;
}

size_t qHash(RequestStatus status, size_t seed) noexcept
{
    // Argument-dependent lookup finds Qt's overload for QString here, although this namespace
    // declares its own qHash functions.
    return qHash(toWire(status), seed);
}

// The hash covers the whole value, not just the id: the same request with one more vote is a
// different key.
size_t qHash(const MusicRequest &m, size_t seed) noexcept
{
    // -0.0 and 0.0 compare equal, so they must hash alike.
    const double bpm = m.bpm == 0.0 ? 0.0 : m.bpm;
    // The presence of confirmedAt is hashed first and its text only if there is one, so an absent
    // time and an empty one feed different input into the hash.
    seed = qHashMulti(seed, m.id, m.trackId, m.title, m.artist, bpm, m.keyNotation, m.voteCount, m.status,
                      m.createdAt, m.confirmedAt.has_value());
    if (m.confirmedAt)
        seed = qHashMulti(seed, *m.confirmedAt);
    return qHashMulti(seed, m.guestName);
}

size_t qHash(const GuestMessage &m, size_t seed) noexcept
{
    return qHashMulti(seed, m.id, m.content, m.isRead, m.createdAt, m.guestName, m.sessionId, m.deviceId,
                      m.isDjReply, m.messageType);
}

} // namespace jukora
