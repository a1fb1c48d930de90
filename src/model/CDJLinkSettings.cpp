/*
 * Supplies the default lists, storage form and player-display bytes of the link settings, and
 * decides which changes need a restart. The default lists feed the member initialisers, so a fresh
 * CDJLinkSettings already holds them. The display fields matter twice: displayBytes encodes them
 * and requiresRestart compares them.
 */
#include "CDJLinkSettings.h"

namespace jukora {

QList<qint64> CDJLinkSettings::defaultSortMenuIds()
{
    // Built once, on the first call. Callers get an implicitly shared copy, so changing theirs
    // leaves this list alone.
    static const QList<qint64> ids {0, 1, 2, 3, 4, 5, 6, 12};
    return ids;
}

QList<CDJRootCategory> CDJLinkSettings::defaultRootCategories()
{
    static const QList<CDJRootCategory> categories {CDJRootCategory::playlist, CDJRootCategory::track,
                                                    CDJRootCategory::search};
    return categories;
}

// Covers all four fields that displayBytes reads, so a field added there belongs here too.
// Changing dbPort from 1051 to 1052 gives true, while changing playedAfterSeconds from 60 to 90
// gives false.
bool CDJLinkSettings::requiresRestart(const CDJLinkSettings &other) const
{
    return deviceName != other.deviceName || deviceNumber != other.deviceNumber
        || interfaceName != other.interfaceName || dbPort != other.dbPort || waveColor != other.waveColor
        || overview != other.overview || keyDisplay != other.keyDisplay || wavePosition != other.wavePosition;
}

// The bytes are not the enum values: threeBand is 2 in the enum but 4 here, and left is 1 but
// becomes 2. The first and fourth bytes are fixed at 1. Default settings give 1, 1, 4, 1, 1, 2;
// full, rgb, alpha and center give 1, 2, 3, 1, 2, 1.
std::array<quint8, 6> CDJLinkSettings::displayBytes() const
{
    const quint8 overviewByte = overview == CDJOverview::full ? 2 : 1;
    quint8 waveByte = 4;
    switch (waveColor) {
    case CDJWaveColor::blue:
        waveByte = 1;
        break;
    case CDJWaveColor::rgb:
        waveByte = 3;
        break;
    case CDJWaveColor::threeBand:
        waveByte = 4;
        break;
    }
    const quint8 keyByte = keyDisplay == CDJKeyDisplay::alpha ? 2 : 1;
    const quint8 positionByte = wavePosition == CDJWavePosition::left ? 2 : 1;
    return {1, overviewByte, waveByte, 1, keyByte, positionByte};
}

CDJLinkSettings CDJLinkSettings::decode(json::Reader &r)
{
    // A default-constructed record supplies each fallback, so no default value is repeated in the
    // calls below.
    const CDJLinkSettings d;
    CDJLinkSettings s;
    s.deviceName = r.value<QString>(u"deviceName", d.deviceName);
    s.deviceNumber = r.value<quint8>(u"deviceNumber", d.deviceNumber);
    s.interfaceName = r.value<QString>(u"interfaceName", d.interfaceName);
    s.dbPort = r.value<quint16>(u"dbPort", d.dbPort);
    s.column = r.value<CDJColumn>(u"column", d.column);
    s.waveColor = r.value<CDJWaveColor>(u"waveColor", d.waveColor);
    s.overview = r.value<CDJOverview>(u"overview", d.overview);
    s.keyDisplay = r.value<CDJKeyDisplay>(u"keyDisplay", d.keyDisplay);
    s.wavePosition = r.value<CDJWavePosition>(u"wavePosition", d.wavePosition);
    s.sortMenuIds = r.value<QList<qint64>>(u"sortMenuIds", d.sortMenuIds);
    s.rootCategories = r.value<QList<CDJRootCategory>>(u"rootCategories", d.rootCategories);
    s.showPlayedList = r.value<bool>(u"showPlayedList", d.showPlayedList);
    s.showEventPlaylist = r.value<bool>(u"showEventPlaylist", d.showEventPlaylist);
    s.showMessagesList = r.value<bool>(u"showMessagesList", d.showMessagesList);
    s.playedAfterSeconds = r.value<qint64>(u"playedAfterSeconds", d.playedAfterSeconds);
    return s;
}

// Writes the same fifteen keys that decode reads; a key renamed on one side alone would make that
// saved setting come back as its default.
QJsonObject CDJLinkSettings::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("deviceName"), deviceName)
        .set(QStringLiteral("deviceNumber"), deviceNumber)
        .set(QStringLiteral("interfaceName"), interfaceName)
        .set(QStringLiteral("dbPort"), dbPort)
        .set(QStringLiteral("column"), column)
        .set(QStringLiteral("waveColor"), waveColor)
        .set(QStringLiteral("overview"), overview)
        .set(QStringLiteral("keyDisplay"), keyDisplay)
        .set(QStringLiteral("wavePosition"), wavePosition)
        .set(QStringLiteral("sortMenuIds"), sortMenuIds)
        .set(QStringLiteral("rootCategories"), rootCategories)
        .set(QStringLiteral("showPlayedList"), showPlayedList)
        .set(QStringLiteral("showEventPlaylist"), showEventPlaylist)
        .set(QStringLiteral("showMessagesList"), showMessagesList)
        .set(QStringLiteral("playedAfterSeconds"), playedAfterSeconds);
}

} // namespace jukora
