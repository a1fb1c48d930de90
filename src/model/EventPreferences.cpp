/*
 * Converts an event's preferences from JSON and back, and reads and prints the comma-separated tip
 * amounts. decode takes its fallbacks from the shared defaults() object, and toJson writes under
 * the same keys that decode asks for. A new field therefore needs a line in both, or its value is
 * lost on the way out or back in.
 */
#include "EventPreferences.h"

#include <QStringList>

#include <algorithm>

namespace jukora {

// Built once, at the first call, from the member initialisers of the struct; the reference stays
// good for later callers.
const EventPreferences &EventPreferences::defaults()
{
    static const EventPreferences value;
    return value;
}

// The match is exact and case sensitive: "club" is known, "Club" is not.
bool EventPreferences::isKnownEventType(const QString &type)
{
    static const QStringList known {QStringLiteral("club"), QStringLiteral("wedding"), QStringLiteral("corporate"),
                                    QStringLiteral("festival"), QStringLiteral("private")};
    return known.contains(type);
}

// Works piece by piece and drops what does not read instead of failing: " 5, +10 ,x,,-3" gives 5,
// 10 and -3.
QList<qint64> EventPreferences::parseTipAmounts(const QString &text)
{
    QList<qint64> amounts;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype first = 0;
        qsizetype last = piece.size();
        // Other white space, such as a line break, is not trimmed here and makes the piece fail
        // the digit test below.
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (first < last && blank(piece.at(first)))
            ++first;
        // The guard against first matters for a piece of blanks only: the first loop has then
        // reached the end, and the view below is empty.
        while (last > first && blank(piece.at(last - 1)))
            --last;
        // A view into piece, which outlives it within this pass of the loop.
        const QStringView digits = QStringView(piece).mid(first, last - first);
        qsizetype start = 0;
        if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-')))
            start = 1;
        // Drops an empty piece (0 <= 0) and a lone sign (1 <= 1), which the digit test would
        // accept because it has nothing to look at.
        if (digits.size() <= start)
            continue;
        // Restricts the piece to ASCII digits before the conversion, so what counts as a number is
        // settled here.
        const bool allDigits = std::all_of(digits.begin() + start, digits.end(),
                                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        if (!allDigits)
            continue;
        bool ok = false;
        // With the digits already checked, ok is false just for numbers beyond 64 bits, such as
        // 9223372036854775808; those are dropped too.
        const qint64 value = digits.toLongLong(&ok, 10);
        if (ok)
            amounts.append(value);
    }
    // The same amounts as the struct's default, so callers get at least one amount.
    if (amounts.isEmpty())
        return {1, 2, 5};
    return amounts;
}

// parseTipAmounts reads this text back to the same list, as it trims the blank after each comma.
// An empty list is the exception: it prints as an empty text, which reads back as 1, 2, 5.
QString EventPreferences::tipAmountsText(const QList<qint64> &amounts)
{
    QStringList parts;
    for (const qint64 amount : amounts)
        parts << QString::number(amount);
    return parts.join(QStringLiteral(", "));
}

EventPreferences EventPreferences::decode(json::Reader &r)
{
    const EventPreferences &d = defaults();
    EventPreferences p;
    p.eventName = r.value<QString>(u"eventName", d.eventName);
    p.djName = r.value<QString>(u"djName", d.djName);
    p.eventType = r.value<QString>(u"eventType", d.eventType);
    // An unknown type is replaced quietly and leaves no error in the reader, unlike a value that
    // is not a string.
    if (!isKnownEventType(p.eventType))
        p.eventType = d.eventType;
    // Optional fields have no fallback, so an absent banner stays distinct from an empty text.
    p.bannerUrl = r.optional<QString>(u"bannerUrl");
    p.logoUrl = r.optional<QString>(u"logoUrl");
    p.accentColor = r.optional<QString>(u"accentColor");
    p.welcomeMessage = r.optional<QString>(u"welcomeMessage");
    // Whole numbers are required, however they are written: 3.0 reads as 3, while 3.5 is recorded
    // as an error.
    p.maxRequestsPerGuest = r.value<qint64>(u"maxRequestsPerGuest", d.maxRequestsPerGuest);
    p.maxVotesPerGuest = r.value<qint64>(u"maxVotesPerGuest", d.maxVotesPerGuest);
    p.tipEnabled = r.value<bool>(u"tipEnabled", d.tipEnabled);
    p.tipPaypalLink = r.value<QString>(u"tipPaypalLink", d.tipPaypalLink);
    p.tipAmounts = r.value<QList<qint64>>(u"tipAmounts", d.tipAmounts);
    p.djProfileId = r.optional<qint64>(u"djProfileId");
    p.activeDjSoftware = r.optional<QString>(u"activeDjSoftware");
    p.activePlaylistId = r.optional<qint64>(u"activePlaylistId");
    p.djSoftwarePlaylistId = r.optional<QString>(u"djSoftwarePlaylistId");
    // A map with at least one entry wins over the single-program fields. The fallback needs both
    // of those: program "x" with playlist "7" gives the map {"x": "7"}.
    p.djSoftwarePlaylistIds = r.value<QMap<QString, QString>>(u"djSoftwarePlaylistIds", {});
    // Preferences written in the older single-program form carry their one
    // playlist over into the per-program map.
    if (p.djSoftwarePlaylistIds.isEmpty() && p.activeDjSoftware && p.djSoftwarePlaylistId)
        p.djSoftwarePlaylistIds.insert(*p.activeDjSoftware, *p.djSoftwarePlaylistId);
    p.showNowPlaying = r.value<bool>(u"showNowPlaying", d.showNowPlaying);
    p.voteOnlyMode = r.value<bool>(u"voteOnlyMode", d.voteOnlyMode);
    p.voteOnlyThreshold = r.value<qint64>(u"voteOnlyThreshold", d.voteOnlyThreshold);
    p.voteOnlyCustomThreshold = r.value<qint64>(u"voteOnlyCustomThreshold", d.voteOnlyCustomThreshold);
    p.activityVoteOnlyEnabled = r.value<bool>(u"activityVoteOnlyEnabled", d.activityVoteOnlyEnabled);
    p.activityVoteOnlyThreshold = r.value<qint64>(u"activityVoteOnlyThreshold", d.activityVoteOnlyThreshold);
    p.activityVoteOnlyWindowMinutes = r.value<qint64>(u"activityVoteOnlyWindowMinutes", d.activityVoteOnlyWindowMinutes);
    p.messageCooldownSeconds = r.value<qint64>(u"messageCooldownSeconds", d.messageCooldownSeconds);
    p.guestMessageCooldownMinutes = r.value<qint64>(u"guestMessageCooldownMinutes", d.guestMessageCooldownMinutes);
    p.startsAt = r.optional<QString>(u"startsAt");
    p.activeLibraryId = r.optional<qint64>(u"activeLibraryId");
    p.libraryIds = r.value<QList<qint64>>(u"libraryIds", d.libraryIds);
    return p;
}

// Both playlist forms are written, the single id and the map, so after a decode of the older form
// the output carries the playlist twice.
QJsonObject EventPreferences::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("eventName"), eventName)
        .set(QStringLiteral("djName"), djName)
        .set(QStringLiteral("eventType"), eventType)
        .set(QStringLiteral("bannerUrl"), bannerUrl)
        .set(QStringLiteral("logoUrl"), logoUrl)
        .set(QStringLiteral("accentColor"), accentColor)
        .set(QStringLiteral("welcomeMessage"), welcomeMessage)
        .set(QStringLiteral("maxRequestsPerGuest"), maxRequestsPerGuest)
        .set(QStringLiteral("maxVotesPerGuest"), maxVotesPerGuest)
        .set(QStringLiteral("tipEnabled"), tipEnabled)
        .set(QStringLiteral("tipPaypalLink"), tipPaypalLink)
        .set(QStringLiteral("tipAmounts"), tipAmounts)
        .set(QStringLiteral("djProfileId"), djProfileId)
        .set(QStringLiteral("activeDjSoftware"), activeDjSoftware)
        .set(QStringLiteral("activePlaylistId"), activePlaylistId)
        .set(QStringLiteral("djSoftwarePlaylistId"), djSoftwarePlaylistId)
        .set(QStringLiteral("djSoftwarePlaylistIds"), djSoftwarePlaylistIds)
        .set(QStringLiteral("showNowPlaying"), showNowPlaying)
        .set(QStringLiteral("voteOnlyMode"), voteOnlyMode)
        .set(QStringLiteral("voteOnlyThreshold"), voteOnlyThreshold)
        .set(QStringLiteral("voteOnlyCustomThreshold"), voteOnlyCustomThreshold)
        .set(QStringLiteral("activityVoteOnlyEnabled"), activityVoteOnlyEnabled)
        .set(QStringLiteral("activityVoteOnlyThreshold"), activityVoteOnlyThreshold)
        .set(QStringLiteral("activityVoteOnlyWindowMinutes"), activityVoteOnlyWindowMinutes)
        .set(QStringLiteral("messageCooldownSeconds"), messageCooldownSeconds)
        .set(QStringLiteral("guestMessageCooldownMinutes"), guestMessageCooldownMinutes)
        .set(QStringLiteral("startsAt"), startsAt)
        .set(QStringLiteral("activeLibraryId"), activeLibraryId)
        .set(QStringLiteral("libraryIds"), libraryIds);
}

} // namespace jukora
