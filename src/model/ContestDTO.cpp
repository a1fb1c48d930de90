/*
 * Translates contests between the web service's JSON and the structs the program works with, and
 * turns contest types into wire names and screen texts. Each decode takes its keys from a
 * json::Reader and the matching toJson hands the same keys to a json::Writer, so a renamed key has
 * to change in both. Larger records nest smaller ones: a response holds contests, and a contest
 * holds entries, a winner, past winners and a design. A contest's type passes through decode and
 * toJson as plain text and becomes a ContestType only when a caller converts it.
 */
#include "ContestDTO.h"

#include "model/LocalizedString.h"

namespace jukora {

// Searches by writing each known type out with toWire and comparing, so the names are spelled in
// one place. A new type needs an entry in kAllContestTypes and a case in toWire; without that case
// it would be written as "tombola" and never found, because the real tombola comes first in the
// array.
bool fromWire(QStringView text, ContestType &out)
{
    for (ContestType type : kAllContestTypes) {
        if (text == toWire(type)) {
            out = type;
            return true;
        }
    }
    // out is untouched on this path, so the caller still has whatever it held before the call.
    return false;
}

QString toWire(ContestType type)
{
    // Without a default label, compilers can warn when a new enumerator has no case here.
    switch (type) {
    case ContestType::tombola:
        return QStringLiteral("tombola");
    case ContestType::voteRaffle:
        return QStringLiteral("voteRaffle");
    case ContestType::trivia:
        return QStringLiteral("trivia");
    case ContestType::luckyTicket:
        return QStringLiteral("luckyTicket");
    case ContestType::bestMessage:
        return QStringLiteral("bestMessage");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("tombola");
}

// The result does not reveal whether the text was known: "trivia" gives trivia, while "Trivia"
// matches no name and gives tombola. To keep an unknown type intact, send back the stored text and
// not toWire of this result.
ContestType contestTypeOf(QStringView typeText)
{
    ContestType type = ContestType::tombola;
    return fromWire(typeText, type) ? type : ContestType::tombola;
}

// The literals are lookup keys as well as German wording, so editing one also requires the new key
// in the translation tables.
QString displayName(ContestType type)
{
    switch (type) {
    case ContestType::tombola:
        return systemLocalizedString(QStringLiteral("Tombola"));
    case ContestType::voteRaffle:
        return systemLocalizedString(QStringLiteral("Voting-Raffle"));
    case ContestType::trivia:
        return systemLocalizedString(QStringLiteral("Musikquiz"));
    case ContestType::luckyTicket:
        return systemLocalizedString(QStringLiteral("Lucky Ticket"));
    case ContestType::bestMessage:
        return systemLocalizedString(QStringLiteral("Beste Nachricht"));
    }
    // Calls itself at most once, because tombola has a case above; without that case this line
    // would recurse without end.
    return displayName(ContestType::tombola);
}

QString guestText(ContestType type)
{
    switch (type) {
    case ContestType::tombola:
        return systemLocalizedString(QStringLiteral("Tippe auf 'Teilnehmen' um ins Los zu kommen!"));
    case ContestType::voteRaffle:
        return systemLocalizedString(QStringLiteral("Vote für Songs – wer am meisten voted, gewinnt!"));
    case ContestType::trivia:
        return systemLocalizedString(QStringLiteral("Beantworte die Frage zuerst richtig und gewinne!"));
    case ContestType::luckyTicket:
        return systemLocalizedString(QStringLiteral("Du bist dabei! Deine Ticketnummer wird angezeigt."));
    case ContestType::bestMessage:
        return systemLocalizedString(QStringLiteral("Schick dem DJ eine Nachricht – die beste gewinnt!"));
    }
    // Ends after one further call, as in displayName, because the tombola case returns.
    return guestText(ContestType::tombola);
}

// All four keys are asked for as required, so the struct's default look does not stand in for a
// missing one. Those defaults serve a design built in code.
ContestDesign ContestDesign::decode(json::Reader &r)
{
    ContestDesign d;
    d.backgroundStyle = r.required<AdBackground>(u"backgroundStyle");
    d.fontPreset = r.required<AdFontPreset>(u"fontPreset");
    d.textColor = r.required<QString>(u"textColor");
    d.accentColor = r.required<QString>(u"accentColor");
    return d;
}

QJsonObject ContestDesign::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("backgroundStyle"), backgroundStyle)
        .set(QStringLiteral("fontPreset"), fontPreset)
        .set(QStringLiteral("textColor"), textColor)
        .set(QStringLiteral("accentColor"), accentColor);
}

// An entry may lack a ticket number or content; both then stay distinct from a real 0 or an empty
// text.
ContestEntryDTO ContestEntryDTO::decode(json::Reader &r)
{
    ContestEntryDTO e;
    e.id = r.required<QString>(u"id");
    e.sessionId = r.required<QString>(u"sessionId");
    e.guestName = r.required<QString>(u"guestName");
    e.ticketNumber = r.optional<qint64>(u"ticketNumber");
    e.enteredAt = r.required<QString>(u"enteredAt");
    e.entryContent = r.optional<QString>(u"entryContent");
    return e;
}

QJsonObject ContestEntryDTO::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("sessionId"), sessionId)
        .set(QStringLiteral("guestName"), guestName)
        .set(QStringLiteral("ticketNumber"), ticketNumber)
        .set(QStringLiteral("enteredAt"), enteredAt)
        .set(QStringLiteral("entryContent"), entryContent);
}

// Used for the winner inside a contest and for the reply that ContestWinnerResponse wraps, so a
// change to these keys affects both.
ContestWinnerDTO ContestWinnerDTO::decode(json::Reader &r)
{
    ContestWinnerDTO w;
    w.guestName = r.required<QString>(u"guestName");
    w.ticketNumber = r.optional<qint64>(u"ticketNumber");
    w.drawnAt = r.optional<QString>(u"drawnAt");
    w.verifyUrl = r.optional<QString>(u"verifyUrl");
    w.redeemed = r.optional<bool>(u"redeemed");
    return w;
}

QJsonObject ContestWinnerDTO::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("guestName"), guestName)
        .set(QStringLiteral("ticketNumber"), ticketNumber)
        .set(QStringLiteral("drawnAt"), drawnAt)
        .set(QStringLiteral("verifyUrl"), verifyUrl)
        .set(QStringLiteral("redeemed"), redeemed);
}

// Unlike the current winner, a past one carries its own id and round, both required, so the two
// forms cannot be decoded in place of each other.
ContestWinnerHistoryDTO ContestWinnerHistoryDTO::decode(json::Reader &r)
{
    ContestWinnerHistoryDTO h;
    h.id = r.required<QString>(u"id");
    h.round = r.required<qint64>(u"round");
    h.guestName = r.required<QString>(u"guestName");
    h.ticketNumber = r.optional<qint64>(u"ticketNumber");
    h.verifyUrl = r.optional<QString>(u"verifyUrl");
    h.redeemed = r.required<bool>(u"redeemed");
    h.drawnAt = r.optional<QString>(u"drawnAt");
    return h;
}

QJsonObject ContestWinnerHistoryDTO::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("round"), round)
        .set(QStringLiteral("guestName"), guestName)
        .set(QStringLiteral("ticketNumber"), ticketNumber)
        .set(QStringLiteral("verifyUrl"), verifyUrl)
        .set(QStringLiteral("redeemed"), redeemed)
        .set(QStringLiteral("drawnAt"), drawnAt);
}

// Three keys have fallbacks, the other non-optional ones are required, and the optional members
// keep "not sent" apart from an empty value. For example, entries can be absent while
// participationCount is 12, so count participants by that number and not by the size of the list.
ContestDTO ContestDTO::decode(json::Reader &r)
{
    ContestDTO c;
    c.id = r.required<QString>(u"id");
    // Stored unchecked, so a type this program does not know still goes back out unchanged through
    // toJson.
    c.type = r.required<QString>(u"type");
    c.title = r.required<QString>(u"title");
    c.prize = r.required<QString>(u"prize");
    c.description = r.required<QString>(u"description");
    c.triviaQuestion = r.optional<QString>(u"triviaQuestion");
    c.triviaAnswer = r.optional<QString>(u"triviaAnswer");
    c.triviaWrongAnswers = r.optional<QStringList>(u"triviaWrongAnswers");
    c.isActive = r.required<bool>(u"isActive");
    c.participationCount = r.required<qint64>(u"participationCount");
    // Rounds count from 1 here, matching the member's own default.
    c.currentRound = r.value<qint64>(u"currentRound", 1);
    c.entries = r.optional<QList<ContestEntryDTO>>(u"entries");
    c.winner = r.optional<ContestWinnerDTO>(u"winner");
    c.winnersHistory = r.optional<QList<ContestWinnerHistoryDTO>>(u"winnersHistory");
    c.createdAt = r.required<QString>(u"createdAt");
    c.emoji = r.value<QString>(u"emoji", QStringLiteral("🎁"));
    c.design = r.optional<ContestDesign>(u"design");
    c.notifyAllOnWin = r.value<bool>(u"notifyAllOnWin", false);
    return c;
}

// Values that decode filled in are written like received ones: a contest read without
// "currentRound" goes out with 1.
QJsonObject ContestDTO::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("type"), type)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("prize"), prize)
        .set(QStringLiteral("description"), description)
        .set(QStringLiteral("triviaQuestion"), triviaQuestion)
        .set(QStringLiteral("triviaAnswer"), triviaAnswer)
        .set(QStringLiteral("triviaWrongAnswers"), triviaWrongAnswers)
        .set(QStringLiteral("isActive"), isActive)
        .set(QStringLiteral("participationCount"), participationCount)
        .set(QStringLiteral("currentRound"), currentRound)
        .set(QStringLiteral("entries"), entries)
        .set(QStringLiteral("winner"), winner)
        .set(QStringLiteral("winnersHistory"), winnersHistory)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("emoji"), emoji)
        .set(QStringLiteral("design"), design)
        .set(QStringLiteral("notifyAllOnWin"), notifyAllOnWin);
}

ContestListResponse ContestListResponse::decode(json::Reader &r)
{
    // Fills the struct by position, so a member added ahead of contests would shift this value
    // into the wrong place.
    return {r.required<QList<ContestDTO>>(u"contests")};
}

QJsonObject ContestListResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("contests"), contests);
}

ContestSingleResponse ContestSingleResponse::decode(json::Reader &r)
{
    return {r.required<ContestDTO>(u"contest")};
}

QJsonObject ContestSingleResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("contest"), contest);
}

// The winner is required here, whereas a contest may come without one.
ContestWinnerResponse ContestWinnerResponse::decode(json::Reader &r)
{
    return {r.required<ContestWinnerDTO>(u"winner")};
}

QJsonObject ContestWinnerResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("winner"), winner);
}

} // namespace jukora
