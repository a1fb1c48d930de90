/*
 * Puts the JSON layer through its paces in both directions: text is parsed, handed to a Reader and
 * turned into records, and records go back to text through Writer. The sample records supply a
 * static decode and, where they are also written, a toJson; json::decode runs them and gives back
 * either a value or an error that carries a path and a message. The early tests fix the rules for
 * typed fields, the middle ones the parser's verdict on unusual input, and the last ones compare
 * field look-up and repeated texts against values kept on the Qt side.
 */
#include "model/Json.h"

#include <gtest/gtest.h>

#include <QHash>

#include <algorithm>
#include <functional>
#include <random>

using namespace jukora;
using namespace Qt::StringLiterals;

namespace {

// A nested record with one required field, so that an empty object inside a list is an error with
// a path of its own. The defaulted comparison is needed because Outer's comparison reaches into
// the list of these.
struct Inner {
    QString name;
    bool operator==(const Inner &) const = default;
    static Inner decode(json::Reader &r) { return {r.required<QString>(u"name")}; }
    QJsonObject toJson() const { return json::Writer().set(QStringLiteral("name"), name); }
};

// One field for each way of reading: required, optional, and with a fallback, across integers,
// text, doubles, bytes, lists and maps. The comparison covers every member, so a new field that
// decode or toJson forgets is noticed in the round trip once that test gives it a value other than
// its default.
struct Outer {
    qint64 id = 0;
    std::optional<QString> note;
    double ratio = 1.5;
    QByteArray blob;
    QList<Inner> items;
    QMap<QString, QString> map;
    quint8 small = 0;
    bool operator==(const Outer &) const = default;

    // Reads every field straight through without checking in between. A field that does not fit is
    // reported by the result of json::decode, not by what this function returns, so the record
    // built here counts only when that result is ok.
    static Outer decode(json::Reader &r)
    {
        Outer o;
        o.id = r.required<qint64>(u"id");
        o.note = r.optional<QString>(u"note");
        // The fallback repeats the member's initializer. Since the member is assigned in every
        // case, the value given here is the one a document without the key ends up with, and the
        // two should change together.
        o.ratio = r.value<double>(u"ratio", 1.5);
        o.blob = r.value<QByteArray>(u"blob", {});
        o.items = r.value<QList<Inner>>(u"items", {});
        o.map = r.value<QMap<QString, QString>>(u"map", {});
        // The target type sets the range: 255 is read, while 256 is an error at "small" and does
        // not wrap round to 0.
        o.small = r.value<quint8>(u"small", 0);
        return o;
    }
    // The keys must match those in decode letter for letter. An empty note is left out of the
    // object altogether instead of being written as null, and the blob travels as base64 text, so
    // the bytes 1, 2, 3 become "AQID".
    QJsonObject toJson() const
    {
        return json::Writer()
            .set(QStringLiteral("id"), id)
            .set(QStringLiteral("note"), note)
            .set(QStringLiteral("ratio"), ratio)
            .set(QStringLiteral("blob"), blob)
            .set(QStringLiteral("items"), items)
            .set(QStringLiteral("map"), map)
            .set(QStringLiteral("small"), small);
    }
};

} // namespace

// Each row decodes one document into Outer. Rows that must fail also name the place of the error,
// which shows that the failure comes from the intended field and not from some other one.
TEST(Json, StrictDecodingTable)
{
    struct Case {
        const char *name;
        const char *json;
        bool ok;
        // Dots lead into keys and brackets into list elements, counted from 0. It is compared for
        // failing rows only and is empty where the text as a whole is at fault, as for "not json".
        const char *errorPath;
    };
    // The value decides and not its spelling: 2.0 passes as an integer, 1.5 does not. For "nested
    // failure" the first element has its name and the second is {}, hence items[1].name. "YQ"
    // lacks the padding of "YQ==" and is refused. Null is fine for an optional field but an error
    // for a required one and for a list element.
    const Case cases[] = {
        {"minimal", R"({"id":1})", true, ""},
        {"missing required", R"({})", false, "id"},
        {"null required", R"({"id":null})", false, "id"},
        {"text for integer", R"({"id":"1"})", false, "id"},
        {"fraction for integer", R"({"id":1.5})", false, "id"},
        {"bool for integer", R"({"id":true})", false, "id"},
        {"integral float accepted", R"({"id":2.0})", true, ""},
        {"null optional", R"({"id":1,"note":null})", true, ""},
        {"wrong optional type", R"({"id":1,"note":3})", false, "note"},
        {"integer for double", R"({"id":1,"ratio":2})", true, ""},
        {"bad base64", R"({"id":1,"blob":"***"})", false, "blob"},
        {"unpadded base64", R"({"id":1,"blob":"YQ"})", false, "blob"},
        {"nested failure", R"({"id":1,"items":[{"name":"a"},{}]})", false, "items[1].name"},
        {"null element", R"({"id":1,"items":[null]})", false, "items[0]"},
        {"map of wrong values", R"({"id":1,"map":{"a":1}})", false, "map.a"},
        {"u8 out of range", R"({"id":1,"small":256})", false, "small"},
        {"unknown keys ignored", R"({"id":1,"whatever":[1,2]})", true, ""},
        {"not json", R"({"id":)", false, ""},
    };
    for (const Case &c : cases) {
        const auto result = json::decode<Outer>(QByteArray(c.json));
        EXPECT_EQ(result.ok(), c.ok) << c.name;
        // Both conditions are needed: a row that decodes although it should fail has already been
        // reported above and has no error to look into.
        if (!c.ok && !result.ok()) {
            EXPECT_EQ(result.error().path, QString::fromUtf8(c.errorPath)) << c.name << ": " << result.error().describe().toStdString();
        }
    }
}

// 9007199254740993 is 2^53 + 1, the first positive integer that a double cannot hold. A detour
// through double, in reading or in writing, would turn it into 9007199254740992, so both
// directions are checked.
TEST(Json, SixtyFourBitIntegersAreExact)
{
    const auto result = json::decode<Outer>(R"({"id":9007199254740993})");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->id, Q_INT64_C(9007199254740993));
    EXPECT_TRUE(json::encodeToBytes(*result).contains("9007199254740993"));
}

TEST(Json, RoundTripLeavesAbsentOptionalsOut)
{
    Outer value;
    value.id = 7;
    value.blob = QByteArray("\x01\x02\x03", 3);
    value.items = {{QStringLiteral("x")}};
    value.map = {{QStringLiteral("k"), QStringLiteral("v")}};
    value.small = 255;
    const QByteArray bytes = json::encodeToBytes(value);
    // Plain substring searches over the whole text. They mean something only as long as none of
    // the other keys and sample values contain "note" or "null".
    EXPECT_FALSE(bytes.contains("note"));
    EXPECT_FALSE(bytes.contains("null"));
    const auto back = json::decode<Outer>(bytes);
    ASSERT_TRUE(back.ok()) << back.error().describe().toStdString();
    EXPECT_EQ(*back, value);
}

// The two readers are expected to agree on every row: true and non-zero integers, negative ones
// included, count as set. Zero, false, null, a missing key, text and the fraction 1.5 count as not
// set.
TEST(Json, LenientFlags)
{
    struct Case {
        const char *json;
        bool boolThenInt;
        bool intThenBool;
    };
    const Case cases[] = {
        {R"({"f":true})", true, true},   {R"({"f":1})", true, true},       {R"({"f":0})", false, false},
        {R"({"f":false})", false, false}, {R"({"f":null})", false, false}, {R"({"f":"true"})", false, false},
        {R"({"f":1.5})", false, false},  {R"({})", false, false},          {R"({"f":-3})", true, true},
    };
    for (const Case &c : cases) {
        const auto doc = json::parse(QByteArray(c.json));
        ASSERT_TRUE(doc.ok());
        // A new reader for each row, so that a failure noted in one row cannot show up in another.
        json::Reader r(doc->object());
        EXPECT_EQ(r.boolThenInt(u"f"), c.boolThenInt) << c.json;
        EXPECT_EQ(r.intThenBool(u"f"), c.intThenBool) << c.json;
        // Leniency includes leaving no failure behind. If the text "true" were noted as a wrong
        // type, a record using these readers would be refused because of it.
        EXPECT_FALSE(r.failed());
    }
}

namespace {

// Asks for the type of "v" before reading it, so one record serves rows with texts, with numbers
// and with neither. No field can fail this way, which leaves the parser as the one source of
// errors in the table below.
struct Probe {
    std::optional<QString> text;
    std::optional<double> number;
    std::optional<qint64> integer;
    static Probe decode(json::Reader &r)
    {
        Probe p;
        if (r.raw(u"v").isString())
            p.text = r.required<QString>(u"v");
        if (r.raw(u"v").isNumber()) {
            p.number = r.required<double>(u"v");
            // Read apart from the double because it can be empty while the number is set, as for a
            // value beyond 64 bits.
            p.integer = r.raw(u"v").exactInteger();
        }
        return p;
    }
};

} // namespace

// How the parser treats the classes of input where JSON parsers differ. The
// comments name what the earlier reader did where it differed.
TEST(Json, ParserEdgeCases)
{
    // All three values are compared in every row that parses, so one that a row leaves out is a
    // claim that it is absent. The texts are built from plain literals, which end at the first
    // zero byte; the NUL row therefore uses an escape.
    struct Case {
        const char *name;
        QByteArray json;
        bool ok;
        std::optional<QString> text = std::nullopt;
        std::optional<double> number = std::nullopt;
        std::optional<qint64> integer = std::nullopt;
    };
    // The integer rows sit at the edges of qint64. -9223372036854775809 is one below the minimum,
    // and the nearest double is exactly -2^63, so the minimum is expected. 18446744073709551615
    // becomes 2^64 as a double and fits no qint64. 9223372036854775807 must come back exact
    // although its double is 2^63. In the underflow row -0.0 equals 0.0, so the sign is not
    // pinned.
    const Case cases[] = {
        {"repeated key: the last one counts", R"({"v":"first","v":"last"})", true, u"last"_qs},
        {"byte-order mark is skipped", "\xEF\xBB\xBF{\"v\":1}", true, {}, 1.0, 1},
        {"trailing whitespace", "{\"v\":1} \n", true, {}, 1.0, 1},
        {"trailing garbage", R"({"v":1}x)", false},
        {"trailing second document", R"({"v":1}{})", false},
        {"integer beyond 64 bits reads as a number", R"({"v":123456789012345678901234567890})", true, {},
         1.2345678901234568e29, std::nullopt},
        {"negative integer beyond 64 bits", R"({"v":-9223372036854775809})", true, {}, -9223372036854775808.0,
         std::numeric_limits<qint64>::min()},
        {"largest unsigned 64-bit integer is no qint64", R"({"v":18446744073709551615})", true, {},
         18446744073709551615.0, std::nullopt},
        {"largest qint64 stays exact", R"({"v":9223372036854775807})", true, {}, 9223372036854775807.0,
         std::numeric_limits<qint64>::max()},
        {"integral decimal is an integer", R"({"v":1.0e2})", true, {}, 100.0, 100},
        {"number too large for a double", R"({"v":1e400})", false},
        // the earlier reader refused an underflow; it is zero now
        {"underflow is zero", R"({"v":-1e-400})", true, {}, -0.0, 0},
        {"surrogate pair", R"({"v":"\ud83d\ude00"})", true, QString::fromUtf8("\xF0\x9F\x98\x80")},
        // the earlier reader kept the lone surrogate in the QString
        {"lone high surrogate becomes U+FFFD", R"({"v":"a\ud800b"})", true, u"a\uFFFDb"_qs},
        {"lone low surrogate becomes U+FFFD", R"({"v":"\udc00"})", true, u"\uFFFD"_qs},
        {"surrogate escapes and a big integer together", R"({"v":"\ud800","w":1e2,"x":99999999999999999999999})",
         true, u"\uFFFD"_qs},
        {"escaped NUL", R"({"v":"a\u0000b"})", true, QString(u"a\0b"_qs)},
        {"invalid UTF-8", "{\"v\":\"\xFF\"}", false},
        {"overlong UTF-8", "{\"v\":\"\xC0\xAF\"}", false},
        // the earlier reader took these three, none of which is JSON
        {"raw control character in a string", "{\"v\":\"a\tb\"}", false},
        {"leading decimal point", R"({"v":.5})", false},
        {"trailing decimal point", R"({"v":1.})", false},
        {"escape-looking text inside a string is text", R"({"v":"-99999999999999999999999 \\ud800","w":99999999999999999999999})", true,
         u"-99999999999999999999999 \\ud800"_qs},
        {"empty input", "", false},
        {"single quotes", "{'v':1}", false},
    };
    for (const Case &c : cases) {
        const auto result = json::decode<Probe>(c.json);
        // This has to end the test on a mismatch, because the lines below read either the error or
        // the value according to c.ok.
        ASSERT_EQ(result.ok(), c.ok) << c.name << (result.ok() ? "" : ": " + result.error().describe().toStdString());
        if (!c.ok) {
            // The prefix shows that the text was refused while parsing and not for a field of the
            // wrong type.
            EXPECT_TRUE(result.error().message.startsWith(u"invalid JSON")) << c.name;
            continue;
        }
        EXPECT_EQ(result->text, c.text) << c.name;
        EXPECT_EQ(result->number, c.number) << c.name;
        EXPECT_EQ(result->integer, c.integer) << c.name;
    }
}

TEST(Json, NestingDepthAndTopLevel)
{
    // nested(2) gives "[[]]". The two depths tried below leave room for the exact limit, which
    // lies somewhere from 1000 up to 1099.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(json::Document::parse(nested(1000)).ok());
    EXPECT_FALSE(json::Document::parse(nested(1100)).ok());

    // A bare value is a document of its own; Qt's document type holds only
    // objects and arrays, so parse() refuses it with a reason.
    const auto bare = json::Document::parse("\"text\"");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->root().toString(), u"text");
    EXPECT_FALSE(json::parse("\"text\"").ok());
    EXPECT_TRUE(json::parseOrNull("42").isNull());
}

TEST(Json, QtValuesGoThroughTheSameReader)
{
    // Probe never asks for "n"; the nested object is there to be carried along without disturbing
    // the read of "v".
    QJsonObject object {{"v", QStringLiteral("x")}, {"n", QJsonObject {{"k", 1}}}};
    const auto probe = json::decodeValue<Probe>(object);
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe->text, u"x");

    // The keys are already in alphabetical order because QJsonObject sorts them. That is why the
    // compact text further down can be the input again, character for character.
    const auto doc = json::Document::parse(R"({"a":[1,2.5,"s",true,null,{"b":[]}],"c":-7})");
    ASSERT_TRUE(doc.ok());
    const QJsonObject back = doc->root().toQJsonValue().toObject();
    EXPECT_EQ(QJsonDocument(back).toJson(QJsonDocument::Compact), R"({"a":[1,2.5,"s",true,null,{"b":[]}],"c":-7})");
}

TEST(Json, FieldLookUpFindsEveryKeyWhateverItsOrder)
{
    // Objects of a record's size are looked up through a hash of the key's
    // length and end bytes, larger ones by a walk; both must agree with the
    // object's text: keys asked for in any order, keys that share length and
    // end bytes, a repeated key (its last value), keys outside ASCII and
    // missing keys.
    for (const int size : {1, 7, 39, 40, 41, 120}) {
        QByteArray text = "{";
        QHash<QString, qint64> expected;
        // Keeps the text and the expected values in step. A repeated key is written to the text
        // twice but overwrites its entry in the hash, which is just the rule being tested. Keys
        // are pasted in without escaping, so they must not contain quotes or backslashes.
        const auto add = [&](const QString &key, qint64 value) {
            if (text.size() > 1)
                text += ',';
            text += '"' + key.toUtf8() + "\":" + QByteArray::number(value);
            expected[key] = value;
        };
        // Every third key has the form ab000z, ab003z, ab006z: same length, same first two bytes,
        // same last byte. The others are key_1, key_2 and so on. Three more members follow, so the
        // object has size + 3 of them, and key_1 is really repeated from size 7 on.
        for (int i = 0; i < size; ++i)
            add(i % 3 == 0 ? QStringLiteral("ab%1z").arg(i, 3, 10, QLatin1Char('0')) : QStringLiteral("key_%1").arg(i), i);
        add(u"größe"_qs, 1000);
        add(QStringLiteral("key_1"), 1001); // repeated: the last value counts
        add(u"\u00C3\u00A4"_qs, 1002);      // whose Latin-1 bytes spell "ä" in UTF-8
        text += '}';

        const auto document = json::Document::parse(text);
        ASSERT_TRUE(document.ok()) << text.constData();
        json::Reader reader(document->root(), json::Path(), std::make_shared<json::detail::State>());
        // A hash hands out its keys in no fixed order. Sorting them downwards makes the order
        // repeatable and different from the one in the text.
        QStringList keys = expected.keys();
        std::sort(keys.begin(), keys.end(), std::greater<>());
        for (const QString &key : std::as_const(keys))
            EXPECT_EQ(reader.raw(key).exactInteger(), expected.value(key)) << size << " " << key.toStdString();
        // Near misses on purpose: ab999z matches the generated keys in length and end bytes, and
        // "grösse" is seven bytes in UTF-8 just like "größe". The empty key and "k" have hardly
        // any end bytes to go by.
        for (const QString &missing : {u"key_999"_qs, u"ab999z"_qs, u"k"_qs, QString(), u"ä"_qs, u"grösse"_qs})
            EXPECT_TRUE(reader.raw(missing).isUndefined()) << size << " " << missing.toStdString();
        EXPECT_EQ(reader.required<qint64>(u"key_1"), 1001);
        EXPECT_FALSE(reader.failed());
    }
}

TEST(Json, RepeatedTextsReadAsQtsReaderReadsThem)
{
    // Short texts that recur in one reply share one string; what every
    // element reads must still be its own text, compared here with Qt's
    // reader: recurring and unique texts around the cached length, texts
    // outside ASCII, escapes, empty texts, and enough distinct ones that
    // texts replace each other in the cache.
    std::mt19937 random(7);
    // The 31 letters followed by "é" are 32 characters but 33 bytes in UTF-8, so this text falls
    // between its two neighbours depending on which of the two is counted.
    const QStringList pool {u"Tech House"_qs, u"8A"_qs, u"rekordbox"_qs, u"spotify"_qs, QString(), u"a"_qs,
                            u"Sängerin"_qs, u"tab\there \"quoted\""_qs, QString(32, u'x'), QString(33, u'x'),
                            QString(31, u'y') + u"é"_qs, u"2024-05-01 21:07:00"_qs};
    QJsonArray texts;
    // The three branches give texts that recur often, names out of 2500 that recur now and then,
    // and texts that end in i after a run of letters and so never repeat among themselves.
    for (int i = 0; i < 6000; ++i) {
        switch (random() % 3) {
        case 0:
            texts.append(pool.at(int(random() % pool.size())));
            break;
        case 1:
            texts.append(QStringLiteral("Artist %1").arg(random() % 2500));
            break;
        default:
            texts.append(QString(int(random() % 40), QChar(u'a' + int(random() % 26))) + QString::number(i));
        }
    }
    const QByteArray text = QJsonDocument(texts).toJson(QJsonDocument::Compact);
    const auto decoded = json::decode<QList<QString>>(text);
    ASSERT_TRUE(decoded.ok());
    // Must hold before the loop, which indexes both lists by the same i. The expected texts come
    // from the array that was written out above.
    ASSERT_EQ(decoded->size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        ASSERT_EQ(decoded->at(i), texts.at(i).toString()) << i;
}
