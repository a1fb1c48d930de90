/*
 * Checks how song requests and guest messages are read from JSON, and how requests compare and
 * hash. Two helpers hold a smallest valid object as text and splice a case's extra members into
 * it, so a case states just what differs. The text then goes through json::decode, and the test
 * looks at the decoded record, or at the path in the error when decoding should fail. Status texts
 * are also tested apart from JSON, through toWire and fromWire.
 */
#include "model/MusicRequest.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// The extra text lands just before the closing brace, so it must be empty or start with a comma.
// The base already holds a status, so a case that adds one sends that key twice and relies on the
// later one winning.
QByteArray requestWith(const char *extra)
{
    return QByteArray(R"({"id":5,"title":"T","artist":"A","status":"pending","created_at":"2024-05-01 20:00:00")")
        + extra + "}";
}

QByteArray messageWith(const char *extra)
{
    return QByteArray(R"({"id":9,"content":"hi","created_at":"2024-05-01")") + extra + "}";
}

} // namespace

TEST(MusicRequest, MinimalObjectTakesDefaults)
{
    const auto r = json::decode<MusicRequest>(requestWith(""));
    ASSERT_TRUE(r.ok()) << r.error().describe().toStdString();
    // Status is not set here although the JSON says pending, so this also pins pending as the
    // status of a default record.
    MusicRequest expected;
    expected.id = 5;
    expected.title = QStringLiteral("T");
    expected.artist = QStringLiteral("A");
    expected.createdAt = QStringLiteral("2024-05-01 20:00:00");
    EXPECT_EQ(*r, expected);
}

TEST(MusicRequest, DecodingTable)
{
    // The error path is compared only for cases that should fail, so the others leave it empty.
    struct Case {
        const char *name;
        QByteArray json;
        bool ok;
        const char *errorPath;
    };
    // Null is judged field by field: it passes for vote_count and confirmed_at but fails for
    // status. Cases that lack a required key spell out the whole object, because the helper can
    // only add members.
    const Case cases[] = {
        {"every status", requestWith(R"(,"status":"played")"), true, ""},
        {"integer bpm", requestWith(R"(,"bpm":128)"), true, ""},
        {"bpm as text", requestWith(R"(,"bpm":"128")"), false, "bpm"},
        {"null vote count", requestWith(R"(,"vote_count":null)"), true, ""},
        {"fractional vote count", requestWith(R"(,"vote_count":1.5)"), false, "vote_count"},
        {"status in other case", requestWith(R"(,"status":"Pending")"), false, "status"},
        {"unknown status", requestWith(R"(,"status":"queued")"), false, "status"},
        {"null status", requestWith(R"(,"status":null)"), false, "status"},
        {"missing status", R"({"id":5,"title":"T","artist":"A","created_at":"x"})", false, "status"},
        {"missing title", R"({"id":5,"artist":"A","status":"pending","created_at":"x"})", false, "title"},
        {"id as text", R"({"id":"5","title":"T","artist":"A","status":"pending","created_at":"x"})", false, "id"},
        {"guest name as number", requestWith(R"(,"guest_name":3)"), false, "guest_name"},
        {"confirmed_at null", requestWith(R"(,"confirmed_at":null)"), true, ""},
    };
    for (const Case &c : cases) {
        const auto r = json::decode<MusicRequest>(c.json);
        EXPECT_EQ(r.ok(), c.ok) << c.name;
        // The error is read only after a real failure; an unexpected success has already been
        // reported by the line above.
        if (!c.ok && !r.ok()) {
            EXPECT_EQ(r.error().path, QString::fromUtf8(c.errorPath)) << c.name;
        }
    }
    const auto played = json::decode<MusicRequest>(requestWith(R"(,"status":"played","bpm":128,"confirmed_at":"t2")"));
    ASSERT_TRUE(played.ok());
    EXPECT_EQ(played->status, RequestStatus::played);
    EXPECT_EQ(played->bpm, 128.0);
    EXPECT_EQ(played->confirmedAt, QStringLiteral("t2"));
}

TEST(MusicRequest, StatusTextIsExact)
{
    for (RequestStatus status : kAllRequestStatuses) {
        RequestStatus back = RequestStatus::pending;
        ASSERT_TRUE(fromWire(toWire(status), back));
        EXPECT_EQ(back, status);
    }
    RequestStatus out {};
    // Matching is case-sensitive, and an empty text is no status either.
    EXPECT_FALSE(fromWire(u"CONFIRMED", out));
    EXPECT_FALSE(fromWire(u"", out));
    EXPECT_EQ(toWire(RequestStatus::declined), QStringLiteral("declined"));
}

TEST(MusicRequest, SameIdentityDifferentVotesAreUnequal)
{
    MusicRequest a;
    a.id = 1;
    // Equality looks beyond the id, so a changed vote count is seen as a changed record.
    MusicRequest b = a;
    b.voteCount = 3;
    EXPECT_EQ(a.id, b.id);
    EXPECT_NE(a, b);

    // Equal records hash alike, also with the two zeros of bpm.
    MusicRequest negativeZero = a;
    // The two zeros compare equal but differ in their sign bit. A hash over the raw bits would
    // break the rule QSet depends on, that equal values have equal hashes.
    negativeZero.bpm = -0.0;
    EXPECT_EQ(a, negativeZero);
    EXPECT_EQ(qHash(a), qHash(negativeZero));
    MusicRequest confirmed = a;
    // A confirmedAt that is set but empty is not the same as none at all.
    confirmed.confirmedAt = QString();
    EXPECT_NE(a, confirmed);
    // Four records go in and three stay, because a and negativeZero are equal.
    EXPECT_EQ(QSet<MusicRequest>({a, negativeZero, b, confirmed}).size(), 3);
}

TEST(MusicRequest, OneBadElementFailsTheList)
{
    const QByteArray list = "[" + requestWith("") + "," + requestWith(R"(,"status":"maybe")") + "," + requestWith("")
        + "]";
    const auto r = json::decode<QList<MusicRequest>>(list);
    ASSERT_FALSE(r.ok());
    // Indexes in the path count from zero, so the second element is [1], followed by the field
    // that failed.
    EXPECT_EQ(r.error().path, QStringLiteral("[1].status"));
}

TEST(GuestMessage, MinimalObjectTakesDefaults)
{
    const auto m = json::decode<GuestMessage>(messageWith(""));
    ASSERT_TRUE(m.ok()) << m.error().describe().toStdString();
    EXPECT_FALSE(m->isRead);
    EXPECT_FALSE(m->isDjReply);
    EXPECT_EQ(m->messageType, QStringLiteral("message"));
    EXPECT_TRUE(m->guestName.isEmpty() && m->sessionId.isEmpty() && m->deviceId.isEmpty());

    // The default "message" stands in for a missing key only; an empty text that was sent is kept.
    const auto emptyType = json::decode<GuestMessage>(messageWith(R"(,"message_type":"")"));
    ASSERT_TRUE(emptyType.ok());
    EXPECT_EQ(emptyType->messageType, QString(""));
}

TEST(GuestMessage, FlagsTakeIntegersThenBooleans)
{
    struct Case {
        const char *value; // nullptr: key left out
        bool ok;
        bool flag;
    };
    // Integers other than 0 mean true, -1 included. Null and a missing key both give false, while
    // quoted text, fractions and arrays fail.
    const Case cases[] = {
        {"1", true, true},      {"0", true, false},      {"5", true, true},         {"-1", true, true},
        {"true", true, true},   {"false", true, false},  {nullptr, true, false},    {"null", true, false},
        {"\"true\"", false, false}, {"0.5", false, false}, {"[]", false, false},
    };
    for (const char *key : {"is_read", "is_dj_reply"}) {
        for (const Case &c : cases) {
            // For key is_read and value 1 this gives ,"is_read":1 with the leading comma the
            // helper needs.
            const QByteArray extra = c.value ? QByteArray(",\"") + key + "\":" + c.value : QByteArray();
            const auto m = json::decode<GuestMessage>(messageWith(extra.constData()));
            // ASSERT ends the test on a mismatch, since the lines below read either the error or
            // the record and need to know which one is there.
            ASSERT_EQ(m.ok(), c.ok) << key << " = " << (c.value ? c.value : "missing");
            if (!c.ok) {
                EXPECT_EQ(m.error().path, QString::fromLatin1(key));
                continue;
            }
            const bool flag = QByteArray(key) == "is_read" ? m->isRead : m->isDjReply;
            EXPECT_EQ(flag, c.flag) << key << " = " << (c.value ? c.value : "missing");
        }
    }
}
