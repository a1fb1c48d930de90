#pragma once

#include <QJsonObject>

class Database;

// A DJ's account data as one JSON document: the content of backups and
// of account imports.
namespace Snapshot {

QJsonObject capture(Database &db, qint64 djId);
QJsonObject counts(const QJsonObject &snapshot);

// Deletes the DJ's data (events, libraries, playlists, profiles, ads,
// contests, bans, moderation settings); the account and backups stay.
void wipe(Database &db, qint64 djId);

// Adds the snapshot's data to the DJ. With keepIds the stored ids are
// reused where they are free (a restore); otherwise everything gets new ids
// (a copy from another account). Runs inside the caller's transaction.
void apply(Database &db, qint64 djId, const QJsonObject &snapshot, bool keepIds);

} // namespace Snapshot
