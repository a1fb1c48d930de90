/*
 * Turns playlist kinds and library tracks into their wire form and back. The switch in toWire
 * holds the only copy of the kind texts, and fromWire searches through it, so both directions
 * agree. Track decoding and encoding use the same seven keys.
 */
#include "AppleMusicTrack.h"

namespace jukora {

// Compares with toWire for each listed kind, so a kind absent from kAllAppleMusicPlaylistKinds is
// never recognised. On false, out keeps its old value.
bool fromWire(QStringView text, AppleMusicPlaylistKind &out)
{
    for (AppleMusicPlaylistKind kind : kAllAppleMusicPlaylistKinds) {
        if (text == toWire(kind)) {
            out = kind;
            return true;
        }
    }
    return false;
}

QString toWire(AppleMusicPlaylistKind kind)
{
    switch (kind) {
    case AppleMusicPlaylistKind::regular:
        return QStringLiteral("Playlists");
    case AppleMusicPlaylistKind::smart:
        return QStringLiteral("Smart Playlists");
    case AppleMusicPlaylistKind::system:
        return QStringLiteral("Systemlisten");
    case AppleMusicPlaylistKind::folder:
        return QStringLiteral("Ordner");
    }
    return QStringLiteral("Playlists");
}

// The first flag set wins: a folder that also has a distinguished kind is still a folder, and with
// no flag set the result is regular.
AppleMusicPlaylistKind classifyAppleMusicPlaylist(bool isFolder, bool isSmart, bool hasDistinguishedKind)
{
    if (isFolder)
        return AppleMusicPlaylistKind::folder;
    if (isSmart)
        return AppleMusicPlaylistKind::smart;
    if (hasDistinguishedKind)
        return AppleMusicPlaylistKind::system;
    return AppleMusicPlaylistKind::regular;
}

AppleMusicTrack AppleMusicTrack::decode(json::Reader &r)
{
    AppleMusicTrack t;
    t.id = r.required<QString>(u"id");
    t.title = r.required<QString>(u"title");
    t.artist = r.required<QString>(u"artist");
    // The key is required even though its text may be empty.
    t.album = r.required<QString>(u"album");
    t.durationMs = r.required<qint64>(u"durationMs");
    t.genre = r.optional<QString>(u"genre");
    t.isrc = r.optional<QString>(u"isrc");
    return t;
}

QJsonObject AppleMusicTrack::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("artist"), artist)
        .set(QStringLiteral("album"), album)
        .set(QStringLiteral("durationMs"), durationMs)
        .set(QStringLiteral("genre"), genre)
        .set(QStringLiteral("isrc"), isrc);
}

} // namespace jukora
