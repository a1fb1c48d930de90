#pragma once

// A guest's request for a track and a message between a guest and the DJ,
// as the web service sends them. The console only reads these; it never
// writes them back as JSON.

#include "model/Json.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace jukora {

// Where a request stands in the DJ's workflow. The wire value is the raw text.
enum class RequestStatus {
    pending,   // "pending"
    confirmed, // "confirmed"
    declined,  // "declined"
    played,    // "played"
};

inline constexpr std::array kAllRequestStatuses {RequestStatus::pending, RequestStatus::confirmed,
                                                 RequestStatus::declined, RequestStatus::played};

// Exact, case-sensitive match of the raw text.
bool fromWire(QStringView text, RequestStatus &out);
QString toWire(RequestStatus status);

struct MusicRequest {
    qint64 id = 0;
    qint64 trackId = 0; // 0 when the request names no library track
    QString title;
    QString artist;
    double bpm = 0.0; // 0.0 when unknown
    QString keyNotation;
    qint64 voteCount = 0;
    RequestStatus status = RequestStatus::pending;
    QString createdAt; // as the service writes it
    std::optional<QString> confirmedAt;
    QString guestName;

    bool operator==(const MusicRequest &) const = default;

    static MusicRequest decode(json::Reader &r);
};

struct GuestMessage {
    qint64 id = 0;
    QString content;
    bool isRead = false;
    QString createdAt; // as the service writes it
    QString guestName;
    QString sessionId; // the conversation; a reply names it
    QString deviceId;
    bool isDjReply = false;
    QString messageType = QStringLiteral("message"); // "message", or "track_vote" for a vote on the playing track

    bool operator==(const GuestMessage &) const = default;

    static GuestMessage decode(json::Reader &r);
};

size_t qHash(RequestStatus status, size_t seed = 0) noexcept;
size_t qHash(const MusicRequest &request, size_t seed = 0) noexcept;
size_t qHash(const GuestMessage &message, size_t seed = 0) noexcept;

} // namespace jukora
