// libFuzzer target for the JSON reader: any bytes through the parser, a record
// that uses every codec, and the copy into Qt's JSON values, which must read
// back to the same document.

#include "model/Json.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace jukora;

namespace {

struct Leaf {
    QString name;
    static Leaf decode(json::Reader &r) { return {r.required<QString>(u"name")}; }
};

struct Probe {
    static Probe decode(json::Reader &r)
    {
        Probe p;
        (void)r.optional<qint64>(u"id");
        (void)r.optional<quint8>(u"small");
        (void)r.value<double>(u"ratio", 0);
        (void)r.value<QString>(u"text", {});
        (void)r.value<QByteArray>(u"blob", {});
        (void)r.value<QList<Leaf>>(u"items", {});
        (void)r.value<QMap<QString, qint64>>(u"map", {});
        (void)r.value<QJsonObject>(u"loose", {});
        (void)r.boolThenInt(u"flag");
        (void)r.intThenBool(u"flag");
        (void)r.raw(u"\u00e9t\u00e9").exactInteger();
        (void)r.contains(u"missing");
        return p;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)json::decode<Probe>(bytes);
    (void)json::decode<QList<Probe>>(bytes);

    const auto document = json::Document::parse(bytes);
    if (!document)
        return 0;
    const json::Value root = document->root();
    if (!root.isObject() && !root.isArray())
        return 0;
    // Qt's copy of a parsed document is itself valid JSON that reads back to
    // the same document. (Compared as text: Qt tells an integral double from
    // an integer, JSON text does not.)
    const auto textOf = [](const QJsonValue &v) {
        return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    };
    const QByteArray text = textOf(root.toQJsonValue());
    const auto again = json::Document::parse(text);
    if (!again || textOf(again->root().toQJsonValue()) != text)
        std::abort();
    return 0;
}
