/*
 * Answers small questions for the console's screens: how a name or tempo is shown, whether a track
 * can go to a deck, which devices are banned. Nothing is kept between calls. eventDeckReady()
 * gathers the present preferences and bridge status and leaves the decision to canLoadToDeck().
 */
#include "ConsoleRules.h"

#include <cmath>

namespace jukora::console {

QString djSoftwareDisplayName(const QString &key)
{
    if (key == QLatin1String("rekordbox"))
        return QStringLiteral("Rekordbox");
    if (key == QLatin1String("serato"))
        return QStringLiteral("Serato DJ");
    if (key == QLatin1String("virtualdj"))
        return QStringLiteral("VirtualDJ");
    return key;
}

std::optional<qint64> wholeBpm(double bpm)
{
    // 2^63 is the first value a 64-bit integer cannot hold.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is checked before the cast, which is undefined for NaN and for values out of
    // range. 128.9 gives 128, and 0.4 passes and gives 0.
    if (!std::isfinite(bpm) || !(bpm > 0.0) || bpm >= kLimit)
        return std::nullopt;
    return qint64(std::trunc(bpm));
}

QString searchText(const MusicRequest &request)
{
    return request.artist + QStringLiteral(" - ") + request.title;
}

bool canLoadToDeck(const EventPreferences &preferences, const live::BridgeStatus &status, bool hasLocalPath)
{
    return preferences.activeDjSoftware == std::optional<QString>(QStringLiteral("virtualdj")) && status.isConnected()
        && hasLocalPath;
}

bool eventDeckReady(const AppSettings &settings, const live::DJSoftwareManagerApi &dj)
{
    // True stands in for the local path, so only the software and the bridge decide.
    return canLoadToDeck(activeEventPreferences(settings), dj.virtualDJBridgeStatus(), true);
}

QSet<QString> devicesBannedAt(const QList<GuestBan> &bans, const QString &eventId, qint64 nowSeconds)
{
    QSet<QString> devices;
    for (const GuestBan &ban : bans) {
        if (ban.eventId && *ban.eventId != eventId)
            continue;
        // The end second itself counts as run out: a ban ending at 100 holds at 99 and is skipped
        // at 100.
        if (ban.banType != QLatin1String("permanent") && ban.expiresAt && *ban.expiresAt <= nowSeconds)
            continue;
        devices.insert(ban.deviceId);
    }
    return devices;
}

} // namespace jukora::console
