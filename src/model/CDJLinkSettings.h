#pragma once

#include "model/Json.h"
#include "model/WireNames.h"

#include <QList>
#include <QString>

#include <array>

namespace jukora {

// Extra column beside the track titles in the players' lists.
enum class CDJColumn {
    none = 0,      // "none"
    artist = 1,    // "artist"
    album = 2,     // "album"
    genre = 3,     // "genre"
    key = 4,       // "key"
    bpm = 5,       // "bpm"
    rating = 6,    // "rating"
    time = 7,      // "time"
    label = 8,     // "label"
    comments = 9,  // "comments"
    color = 10,    // "color"
    dateAdded = 11 // "date_added"
};

enum class CDJWaveColor {
    blue = 0,     // "blue"
    rgb = 1,      // "rgb"
    threeBand = 2 // "3band"
};

enum class CDJOverview {
    half = 0, // "half"
    full = 1  // "full"
};

enum class CDJKeyDisplay {
    classic = 0, // "classic"
    alpha = 1    // "alpha"
};

enum class CDJWavePosition {
    center = 0, // "center"
    left = 1    // "left"
};

// Entries of the players' root menu.
enum class CDJRootCategory {
    playlist = 0, // "playlist"
    track = 1,    // "track"
    search = 2    // "search"
};

inline constexpr json::WireName<CDJColumn> kCDJColumnNames[] = {
    {CDJColumn::none, u"none"},         {CDJColumn::artist, u"artist"},   {CDJColumn::album, u"album"},
    {CDJColumn::genre, u"genre"},       {CDJColumn::key, u"key"},         {CDJColumn::bpm, u"bpm"},
    {CDJColumn::rating, u"rating"},     {CDJColumn::time, u"time"},       {CDJColumn::label, u"label"},
    {CDJColumn::comments, u"comments"}, {CDJColumn::color, u"color"},     {CDJColumn::dateAdded, u"date_added"},
};
inline constexpr json::WireName<CDJWaveColor> kCDJWaveColorNames[] = {
    {CDJWaveColor::blue, u"blue"}, {CDJWaveColor::rgb, u"rgb"}, {CDJWaveColor::threeBand, u"3band"}};
inline constexpr json::WireName<CDJOverview> kCDJOverviewNames[] = {
    {CDJOverview::half, u"half"}, {CDJOverview::full, u"full"}};
inline constexpr json::WireName<CDJKeyDisplay> kCDJKeyDisplayNames[] = {
    {CDJKeyDisplay::classic, u"classic"}, {CDJKeyDisplay::alpha, u"alpha"}};
inline constexpr json::WireName<CDJWavePosition> kCDJWavePositionNames[] = {
    {CDJWavePosition::center, u"center"}, {CDJWavePosition::left, u"left"}};
inline constexpr json::WireName<CDJRootCategory> kCDJRootCategoryNames[] = {
    {CDJRootCategory::playlist, u"playlist"}, {CDJRootCategory::track, u"track"}, {CDJRootCategory::search, u"search"}};

inline bool fromWire(QStringView t, CDJColumn &out) { return json::fromWireName(kCDJColumnNames, t, out); }
inline QString toWire(CDJColumn v) { return json::toWireName(kCDJColumnNames, v); }
inline bool fromWire(QStringView t, CDJWaveColor &out) { return json::fromWireName(kCDJWaveColorNames, t, out); }
inline QString toWire(CDJWaveColor v) { return json::toWireName(kCDJWaveColorNames, v); }
inline bool fromWire(QStringView t, CDJOverview &out) { return json::fromWireName(kCDJOverviewNames, t, out); }
inline QString toWire(CDJOverview v) { return json::toWireName(kCDJOverviewNames, v); }
inline bool fromWire(QStringView t, CDJKeyDisplay &out) { return json::fromWireName(kCDJKeyDisplayNames, t, out); }
inline QString toWire(CDJKeyDisplay v) { return json::toWireName(kCDJKeyDisplayNames, v); }
inline bool fromWire(QStringView t, CDJWavePosition &out) { return json::fromWireName(kCDJWavePositionNames, t, out); }
inline QString toWire(CDJWavePosition v) { return json::toWireName(kCDJWavePositionNames, v); }
inline bool fromWire(QStringView t, CDJRootCategory &out) { return json::fromWireName(kCDJRootCategoryNames, t, out); }
inline QString toWire(CDJRootCategory v) { return json::toWireName(kCDJRootCategoryNames, v); }

// What the DJ sets up for the Pro DJ Link library source; kept inside AppSettings
// under "cdjLinkSettings". A missing or null key reads as its default.
struct CDJLinkSettings {
    QString deviceName = QStringLiteral("Jukora Library");
    quint8 deviceNumber = 17;
    QString interfaceName;  // empty: choose automatically
    quint16 dbPort = 1051;
    CDJColumn column = CDJColumn::artist;
    CDJWaveColor waveColor = CDJWaveColor::threeBand;
    CDJOverview overview = CDJOverview::half;
    CDJKeyDisplay keyDisplay = CDJKeyDisplay::classic;
    CDJWavePosition wavePosition = CDJWavePosition::left;
    QList<qint64> sortMenuIds = defaultSortMenuIds();  // DEFAULT, ALPHABET, ARTIST, ALBUM, BPM, RATING, GENRE, KEY
    QList<CDJRootCategory> rootCategories = defaultRootCategories();
    bool showPlayedList = true;
    bool showEventPlaylist = false;
    bool showMessagesList = false;
    qint64 playedAfterSeconds = 60;

    bool operator==(const CDJLinkSettings &) const = default;

    static QList<qint64> defaultSortMenuIds();
    static QList<CDJRootCategory> defaultRootCategories();

    // True when a running link has to be stopped and started again to apply `other`.
    bool requiresRestart(const CDJLinkSettings &other) const;
    // The six player-display bytes of the announce packet.
    std::array<quint8, 6> displayBytes() const;

    static CDJLinkSettings decode(json::Reader &reader);
    QJsonObject toJson() const;
};

} // namespace jukora
