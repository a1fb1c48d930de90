#pragma once

// Records that only carry one endpoint's reply: list and value envelopes,
// and the notice of an available application update.

#include "model/Json.h"
#include "model/MusicRequest.h"
#include "model/Track.h"

#include <QList>
#include <QString>

#include <optional>

namespace jukora {

struct HealthResponse {
    QString status;

    bool operator==(const HealthResponse &) const = default;
    static HealthResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct RequestsResponse {
    QList<MusicRequest> requests;

    bool operator==(const RequestsResponse &) const = default;
    static RequestsResponse decode(json::Reader &r);
};

struct MessagesResponse {
    QList<GuestMessage> messages;

    bool operator==(const MessagesResponse &) const = default;
    static MessagesResponse decode(json::Reader &r);
};

struct TracksResponse {
    QList<Track> tracks;
    std::optional<qint64> libraryId; // "library_id"

    bool operator==(const TracksResponse &) const = default;
    static TracksResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct UploadImageResponse {
    QString url;

    bool operator==(const UploadImageResponse &) const = default;
    static UploadImageResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Reply of the deletion of an event's tracks by source.
struct DeleteResponse {
    qint64 deleted = 0;

    bool operator==(const DeleteResponse &) const = default;
    static DeleteResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

// An available application update.
struct AppVersionResponse {
    bool hasUpdate = false;
    std::optional<QString> version;
    std::optional<QString> notes;
    std::optional<QString> downloadUrl;
    std::optional<QString> publishedAt;

    bool operator==(const AppVersionResponse &) const = default;
    static AppVersionResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

} // namespace jukora
