#include "model/Json.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

struct Inner {
    QString name;
    bool operator==(const Inner &) const = default;
    static Inner decode(json::Reader &r) { return {r.required<QString>(u"name")}; }
    QJsonObject toJson() const { return json::Writer().set(QStringLiteral("name"), name); }
};

struct Outer {
    qint64 id = 0;
    std::optional<QString> note;
    double ratio = 1.5;
    QByteArray blob;
    QList<Inner> items;
    QMap<QString, QString> map;
    quint8 small = 0;
    bool operator==(const Outer &) const = default;

    static Outer decode(json::Reader &r)
    {
        Outer o;
        o.id = r.required<qint64>(u"id");
        o.note = r.optional<QString>(u"note");
        o.ratio = r.value<double>(u"ratio", 1.5);
        o.blob = r.value<QByteArray>(u"blob", {});
        o.items = r.value<QList<Inner>>(u"items", {});
        o.map = r.value<QMap<QString, QString>>(u"map", {});
        o.small = r.value<quint8>(u"small", 0);
        return o;
    }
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

TEST(Json, StrictDecodingTable)
{
    struct Case {
        const char *name;
        const char *json;
        bool ok;
        const char *errorPath;
    };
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
        if (!c.ok && !result.ok()) {
            EXPECT_EQ(result.error().path, QString::fromUtf8(c.errorPath)) << c.name << ": " << result.error().describe().toStdString();
        }
    }
}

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
    EXPECT_FALSE(bytes.contains("note"));
    EXPECT_FALSE(bytes.contains("null"));
    const auto back = json::decode<Outer>(bytes);
    ASSERT_TRUE(back.ok()) << back.error().describe().toStdString();
    EXPECT_EQ(*back, value);
}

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
        json::Reader r(doc->object());
        EXPECT_EQ(r.boolThenInt(u"f"), c.boolThenInt) << c.json;
        EXPECT_EQ(r.intThenBool(u"f"), c.intThenBool) << c.json;
        EXPECT_FALSE(r.failed());
    }
}
