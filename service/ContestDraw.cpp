/*
 * Picks a contest winner by filtering the entries into a pool of indexes and then applying the
 * rule of the contest type. Randomness for the draw comes from the caller, so a fixed source gives
 * a repeatable result. The answer shuffle is separate and uses its own seeded generator.
 */
#include "ContestDraw.h"

#include <QRandomGenerator>

namespace {

bool isRightAnswer(const QString &given, const QString &right)
{
    const QString want = right.trimmed();
    // A blank right answer matches nobody, so such a quiz has no winner.
    return !want.isEmpty() && given.trimmed().compare(want, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<qsizetype> drawContestWinner(const DrawRules &rules, const QList<DrawEntry> &entries,
                                           const RandomBelow &randomBelow)
{
    QList<qsizetype> pool;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const DrawEntry &e = entries.at(i);
        if (rules.wonEntryIds.contains(e.id) || rules.bannedDevices.contains(e.deviceId))
            continue;
        if (rules.type == QLatin1String("trivia") && !isRightAnswer(e.answer, rules.triviaAnswer))
            continue;
        pool.append(i);
    }
    if (pool.isEmpty())
        return std::nullopt;

    if (rules.type == QLatin1String("trivia")) {
        qsizetype first = pool.first();
        for (qsizetype i : pool) {
            // The strict comparison keeps the entry listed first when tickets are equal.
            if (entries.at(i).ticket < entries.at(first).ticket)
                first = i;
        }
        return first;
    }
    if (rules.type == QLatin1String("voteRaffle")) {
        // Starting at -1 lets zero votes lead: votes of 3, 5 and 5 keep the two fives, while all
        // zeros keep everyone.
        qint64 most = -1;
        QList<qsizetype> leaders;
        for (qsizetype i : pool) {
            const qint64 votes = entries.at(i).votes;
            if (votes > most) {
                most = votes;
                leaders = {i};
            } else if (votes == most) {
                leaders.append(i);
            }
        }
        pool = leaders;
    }
    // The pool is not empty here, so the bound is at least 1.
    return pool.at(qsizetype(randomBelow(quint64(pool.size()))));
}

QList<int> answerOrder(int count, quint64 seed)
{
    QList<int> order;
    for (int i = 0; i < count; ++i)
        order.append(i);
    QRandomGenerator64 random(seed);
    // Fisher-Yates shuffle from the end; the bound i + 1 lets an item stay in place. Counts of 0
    // and 1 need no swap.
    for (int i = count - 1; i > 0; --i)
        order.swapItemsAt(i, int(random.bounded(quint64(i + 1))));
    return order;
}
