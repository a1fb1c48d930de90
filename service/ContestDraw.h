#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// One entry of the current round as a draw sees it.
struct DrawEntry
{
    QString id;
    QString deviceId;
    qint64 ticket = 0;   // entry order within the round
    QString answer;      // the quiz answer or the message
    qint64 votes = 0;    // votes the entrant's device cast at the event
};

struct DrawRules
{
    QString type;                 // the contest's type text
    QString triviaAnswer;         // the right answer of a quiz
    QSet<QString> wonEntryIds;    // the round's current and redeemed wins: a new draw picks someone else
    QSet<QString> bannedDevices;  // banned at the time of the draw
};

// A number in [0, bound) from the service's random source.
using RandomBelow = std::function<quint64(quint64 bound)>;

// The winner among the entries, as an index, or nothing when nobody is left.
// Leaves out the round's winners and banned devices. A quiz goes to the
// earliest right answer (trimmed, any case); a voting raffle to the entrant
// whose device voted most, ties drawn at random; every other type draws
// uniformly at random.
std::optional<qsizetype> drawContestWinner(const DrawRules &rules, const QList<DrawEntry> &entries,
                                           const RandomBelow &randomBelow);

// The order in which a quiz shows its answers: a permutation of 0..count-1
// that depends only on the seed.
QList<int> answerOrder(int count, quint64 seed);
