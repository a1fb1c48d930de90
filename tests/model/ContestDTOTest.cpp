/*
 * Checks the JSON forms of contests, their winners and their designs, in both directions. Most
 * contest cases start from minimalContest, which holds just the keys a contest needs, and pass
 * through decodeWith, which changes or removes one key before decoding. A failure therefore points
 * at that key, and the error path must name the exact spot, down to an array index. The last test
 * goes the other way and compares the encoded object with its input.
 */
#include "model/ContestDTO.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// Eight keys, none of which has a default the tests rely on. The final size check counts on this
// number, so a key added here changes that expectation too.
QJsonObject minimalContest()
{
    return QJsonObject {{"id", "c1"},          {"type", "tombola"}, {"title", "Freigetränk"},
                        {"prize", "Cocktail"}, {"description", ""}, {"isActive", true},
                        {"participationCount", 12}, {"createdAt", "2024-05-01T20:00:00Z"}};
}

QJsonObject designObject()
{
    return QJsonObject {{"backgroundStyle", QJsonObject {{"type", "gradient"}, {"value", "purple"}}},
                        {"fontPreset", "modern"},
                        {"textColor", "#FFFFFF"},
                        {"accentColor", "#F59E0B"}};
}

json::Result<ContestDTO> decodeWith(const char *key, const QJsonValue &value)
{
    QJsonObject o = minimalContest();
    // An undefined value stands for a missing key, while QJsonValue::Null is inserted as a real
    // JSON null. Keeping the two apart lets the tests cover absent and null separately.
    if (value.isUndefined())
        o.remove(QString::fromLatin1(key));
    else
        o.insert(QString::fromLatin1(key), value);
    return json::decode<ContestDTO>(QJsonDocument(o).toJson());
}

} // namespace

TEST(ContestDTO, DefaultsAndAbsentFields)
{
    // A null winner counts as no winner, so this input also serves as the plain minimal contest
    // for the checks below.
    const auto c = decodeWith("winner", QJsonValue::Null);
    ASSERT_TRUE(c.ok()) << c.error().describe().toStdString();
    EXPECT_EQ(c->currentRound, 1);
    EXPECT_EQ(c->emoji, QStringLiteral("🎁"));
    EXPECT_FALSE(c->notifyAllOnWin);
    EXPECT_FALSE(c->winner || c->entries || c->design || c->winnersHistory || c->triviaWrongAnswers);

    EXPECT_EQ(decodeWith("currentRound", QJsonValue::Null)->currentRound, 1);
    // Defaults replace null or a missing key, not values that merely look empty: round 0 stays 0
    // rather than becoming 1, and an empty emoji stays empty.
    EXPECT_EQ(decodeWith("currentRound", 0)->currentRound, 0);
    EXPECT_EQ(decodeWith("emoji", QJsonValue::Null)->emoji, QStringLiteral("🎁"));
    EXPECT_EQ(decodeWith("emoji", QString(""))->emoji, QString(""));

    // A kind the console does not know still decodes.
    const auto unknown = decodeWith("type", QStringLiteral("wheelOfFortune"));
    ASSERT_TRUE(unknown.ok());
    // The contest keeps its type as text, which is why decoding accepts a kind outside
    // ContestType. The mismatch shows up only when fromWire is asked to convert it, so callers
    // must check its return value.
    ContestType type = ContestType::trivia;
    EXPECT_FALSE(fromWire(unknown->type, type));
}

TEST(ContestDTO, FailuresTable)
{
    struct Case {
        const char *name;
        const char *key;
        QJsonValue value; // undefined: key removed
        const char *errorPath;
    };
    const QJsonObject designWithoutAccent = [] {
        QJsonObject d = designObject();
        d.remove(QStringLiteral("accentColor"));
        return d;
    }();
    const QJsonObject designWithBadFont = [] {
        QJsonObject d = designObject();
        d.insert(QStringLiteral("fontPreset"), QStringLiteral("Comic"));
        return d;
    }();
    // Paths join object keys with dots and give array positions from zero in brackets. For the
    // wrong answers, "a" at index 0 is accepted and the number 2 at index 1 is refused, giving
    // triviaWrongAnswers[1]. A ticket number of 12.5 is refused rather than rounded.
    const Case cases[] = {
        {"round as text", "currentRound", QStringLiteral("2"), "currentRound"},
        {"without createdAt", "createdAt", QJsonValue::Undefined, "createdAt"},
        {"without description", "description", QJsonValue::Undefined, "description"},
        {"without participationCount", "participationCount", QJsonValue::Undefined, "participationCount"},
        {"design without accent", "design", designWithoutAccent, "design.accentColor"},
        {"design with unknown font", "design", designWithBadFont, "design.fontPreset"},
        {"history without redeemed", "winnersHistory",
         QJsonArray {QJsonObject {{"id", "h1"}, {"round", 1}, {"guestName", "Ana"}}}, "winnersHistory[0].redeemed"},
        {"entry ticket as fraction", "entries",
         QJsonArray {QJsonObject {{"id", "e1"}, {"sessionId", "s"}, {"guestName", "Ana"}, {"enteredAt", "t"},
                                  {"ticketNumber", 12.5}}},
         "entries[0].ticketNumber"},
        {"wrong answers with a number", "triviaWrongAnswers", QJsonArray {"a", 2}, "triviaWrongAnswers[1]"},
        {"notify as number", "notifyAllOnWin", 1, "notifyAllOnWin"},
    };
    for (const Case &c : cases) {
        const auto r = decodeWith(c.key, c.value);
        // Must be an ASSERT, because error() is read on the next line and has meaning only after a
        // failed decode.
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().path, QString::fromLatin1(c.errorPath)) << c.name;
    }

    // One bad contest makes the whole list unreadable.
    QJsonObject bad = minimalContest();
    bad.remove(QStringLiteral("createdAt"));
    const QJsonObject list {{"contests", QJsonArray {minimalContest(), bad}}};
    const auto r = json::decode<ContestListResponse>(QJsonDocument(list).toJson());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().path, QStringLiteral("contests[1].createdAt"));
}

TEST(ContestDTO, WinnersAndDesign)
{
    const auto winner = json::decode<ContestWinnerResponse>(R"({"winner":{"guestName":"Ana","ticketNumber":7}})");
    ASSERT_TRUE(winner.ok());
    // redeemed is optional for a current winner, although an entry in winnersHistory fails without
    // it.
    EXPECT_FALSE(winner->winner.redeemed.has_value());
    EXPECT_EQ(winner->winner.ticketNumber, 7);
    EXPECT_FALSE(json::decode<ContestWinnerResponse>(R"({"winner":{"ticketNumber":7}})").ok());
    EXPECT_FALSE(json::decode<ContestSingleResponse>(R"({"contests":[]})").ok());

    const auto design = json::decode<ContestDesign>(QJsonDocument(designObject()).toJson());
    ASSERT_TRUE(design.ok());
    EXPECT_EQ(*design, ContestDesign {});
    // Colours are compared as text, so #ffffff and #FFFFFF count as different designs.
    ContestDesign lower;
    lower.textColor = QStringLiteral("#ffffff");
    EXPECT_NE(*design, lower);
    EXPECT_EQ(ContestDesign {}.toJson(), designObject());

    QJsonObject darkDesign = designObject();
    // insert replaces the gradient from designObject. This background has a type but no value, and
    // must still decode.
    darkDesign.insert(QStringLiteral("backgroundStyle"), QJsonObject {{"type", "neon-noise"}});
    EXPECT_TRUE(json::decode<ContestDesign>(QJsonDocument(darkDesign).toJson())->backgroundStyle == AdBackground::dark());

    QStringList types;
    for (ContestType t : kAllContestTypes)
        types << toWire(t);
    // Fixes both the wire texts and the order of kAllContestTypes; reordering the array breaks
    // this line even if each text stays the same.
    EXPECT_EQ(types.join(u','), QStringLiteral("tombola,voteRaffle,trivia,luckyTicket,bestMessage"));
    ContestType parsed {};
    EXPECT_FALSE(fromWire(u"VoteRaffle", parsed));
}

TEST(ContestDTO, FullRoundTrip)
{
    QJsonObject full = minimalContest();
    full.insert(QStringLiteral("type"), QStringLiteral("trivia"));
    full.insert(QStringLiteral("triviaQuestion"), QStringLiteral("Wer sang …?"));
    full.insert(QStringLiteral("triviaAnswer"), QStringLiteral("A"));
    full.insert(QStringLiteral("triviaWrongAnswers"), QJsonArray {"B", "C"});
    full.insert(QStringLiteral("currentRound"), 2);
    // The entry leaves out ticketNumber on purpose. Since whole objects are compared below, an
    // encoder that wrote a missing optional as null would fail just as one that dropped a key
    // would.
    full.insert(QStringLiteral("entries"),
                QJsonArray {QJsonObject {{"id", "e1"}, {"sessionId", "s"}, {"guestName", "Ana"}, {"enteredAt", "t"},
                                         {"entryContent", "A"}}});
    full.insert(QStringLiteral("winner"), QJsonObject {{"guestName", "Ana"}, {"redeemed", false}, {"verifyUrl", "u"}});
    full.insert(QStringLiteral("winnersHistory"),
                QJsonArray {QJsonObject {{"id", "h1"}, {"round", 1}, {"guestName", "Ben"}, {"redeemed", true},
                                         {"ticketNumber", 4}}});
    full.insert(QStringLiteral("emoji"), QStringLiteral("🏆"));
    full.insert(QStringLiteral("design"), designObject());
    full.insert(QStringLiteral("notifyAllOnWin"), true);

    const auto c = json::decode<ContestDTO>(QJsonDocument(full).toJson());
    ASSERT_TRUE(c.ok()) << c.error().describe().toStdString();
    EXPECT_EQ(c->toJson(), full);

    // Defaulted fields are always written, absent optionals never.
    const QJsonObject minimal = json::decode<ContestDTO>(QJsonDocument(minimalContest()).toJson())->toJson();
    EXPECT_TRUE(minimal.contains(QStringLiteral("currentRound")));
    EXPECT_TRUE(minimal.contains(QStringLiteral("emoji")));
    EXPECT_TRUE(minimal.contains(QStringLiteral("notifyAllOnWin")));
    EXPECT_FALSE(minimal.contains(QStringLiteral("winner")));
    // The eight keys of minimalContest plus the three defaulted ones checked above make 11.
    EXPECT_EQ(minimal.size(), 11);
}
