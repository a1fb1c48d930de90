#pragma once

// Server backups of the DJ's account data and the take-over of another
// account's data.

#include "model/Json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace jukora {

// How another account's data is taken over; sent as the "mode" of the import.
enum class MigrationMode {
    replace, // "replace"
    merge,   // "merge"
};

inline constexpr std::array kAllMigrationModes {MigrationMode::replace, MigrationMode::merge};

bool fromWire(QStringView text, MigrationMode &out);
QString toWire(MigrationMode mode);

// One server backup; its id goes into the restore path.
struct BackupEntry {
    qint64 id = 0;
    std::optional<QString> djEmail;
    std::optional<QString> serverUrl;
    std::optional<QString> reason;
    std::optional<QString> createdAt;
    std::optional<QString> expiresAt;
    std::optional<qint64> fileSize;
    std::optional<QMap<QString, qint64>> dataCounts;

    bool operator==(const BackupEntry &) const = default;
    static BackupEntry decode(json::Reader &r);
    // The same keys; an empty optional field is left out.
    QJsonObject toJson() const;
};

struct BackupListResponse {
    QList<BackupEntry> backups;
    qint64 maxBackups = 0;

    bool operator==(const BackupListResponse &) const = default;
    static BackupListResponse decode(json::Reader &r);
    // The same keys; an empty optional field is left out.
    QJsonObject toJson() const;
};

// The backup just made.
struct BackupCreateDetail {
    std::optional<qint64> id;
    std::optional<qint64> fileSize;
    std::optional<QString> createdAt;
    std::optional<QString> expiresAt;

    bool operator==(const BackupCreateDetail &) const = default;
    static BackupCreateDetail decode(json::Reader &r);
    // The same keys; an empty optional field is left out.
    QJsonObject toJson() const;
};

struct BackupCreateResponse {
    bool success = false;
    std::optional<BackupCreateDetail> backup;

    bool operator==(const BackupCreateResponse &) const = default;
    static BackupCreateResponse decode(json::Reader &r);
    // The same keys; an empty optional field is left out.
    QJsonObject toJson() const;
};

// Reply of a restore.
struct GenericSuccessResponse {
    std::optional<bool> success;
    std::optional<QString> message;

    bool operator==(const GenericSuccessResponse &) const = default;
    static GenericSuccessResponse decode(json::Reader &r);
    // The same keys; an empty optional field is left out.
    QJsonObject toJson() const;
};

// Reply of the import from another account.
struct MigrationResponse {
    std::optional<bool> success;
    std::optional<QString> message;
    std::optional<QMap<QString, qint64>> counts;
    std::optional<QString> mode;

    bool operator==(const MigrationResponse &) const = default;
    static MigrationResponse decode(json::Reader &r);
    // The same keys; an empty optional field is left out.
    QJsonObject toJson() const;
};

} // namespace jukora
