#pragma once

#include "model/CDJLinkSettings.h"
#include "model/Json.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace jukora::cdjlink {

// One cue point or loop of a track, as the rekordbox export hands it over.
struct CDJCue {
    qint64 kind = 0;
    qint64 inMs = 0;
    qint64 outMs = 0;  // end of a loop
    qint64 colorIndex = 0;
    QString comment;

    bool operator==(const CDJCue &) const = default;
    static CDJCue decode(json::Reader &r);
    QJsonObject toJson() const;
};

// A track as the players see it; its JSON form is the one of the track cache
// file and of the rekordbox export.
struct CDJTrack {
    quint32 id = 0;
    QString title;
    QString artist;
    QString album;
    QString genre;
    QString key;
    quint32 keyId = 0;
    qint64 bpm100 = 0;    // 12800 is 128.00 BPM
    qint64 duration = 0;  // whole seconds
    QString filePath;
    qint64 fileSize = 0;
    QString fileType;
    QMap<QString, std::optional<QString>> anlz;  // "DAT"/"EXT"/"2EX" → path, or none
    std::optional<QString> artwork;
    QString comment;
    qint64 rating = 0;
    qint64 color = 0;
    qint64 year = 0;
    QList<CDJCue> cues;

    bool operator==(const CDJTrack &) const = default;

    static CDJTrack decode(json::Reader &r);
    QJsonObject toJson() const;

    // The base of virtual entries: every key present, file type "mp3".
    static CDJTrack defaultValue();
    // The type the players get and the file name uses: a known fileType, else
    // the path's extension ("aif" reads as "aiff", none as "mp3").
    QString effectiveFileType() const;
    // The players' numeric file type (1 for anything unknown).
    qint64 fileTypeCode() const;
    // Name of the track's file on the file service: "<id>.<type>".
    QString fileName() const;
};

struct CDJPlaylist {
    quint32 id = 0;
    QString name;
    QList<quint32> trackIds;
    bool operator==(const CDJPlaylist &) const = default;
};

// What one player reported last.
struct CDJDeckState {
    qint64 player = 0;
    QString address;
    quint32 trackId = 0;
    qint64 sourceDevice = 0;
    qint64 sourceSlot = 0;
    qint64 playState = 0;
    bool isPlaying = false;
    bool onAir = false;
    bool isMaster = false;
    std::optional<double> bpm;
    bool fromLibrary = false;
    QDateTime updatedAt;

    bool operator==(const CDJDeckState &) const = default;

    // "PLAY", "PAUSE", … or "0x" and the code in hex for unknown codes.
    static QString playStateName(qint64 code);
};

// Another device on the link.
struct CDJPeer {
    QString address;
    QString name;
    qint64 deviceNumber = 0;
    QString kind;  // "CDJ", "Mixer" or "rekordbox"
    QDateTime lastSeen;
    bool operator==(const CDJPeer &) const = default;
};

// One entry of the sort menu offered to the players.
struct CDJSortEntry {
    qint64 id = 0;
    QString label;
    qint64 menuType = 0;
    CDJColumn column = CDJColumn::none;
    bool operator==(const CDJSortEntry &) const = default;

    static const QList<CDJSortEntry> &all();
    static std::optional<CDJColumn> columnForMenu(qint64 id);
};

} // namespace jukora::cdjlink
