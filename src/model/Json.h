#pragma once

// Strict JSON coding for the records.
//
// A record reads its fields through a json::Reader:
//   required<T>(key)         missing or null fails the record
//   optional<T>(key)         missing or null gives std::nullopt
//   value<T>(key, fallback)  missing or null gives the fallback
// A present value of the wrong JSON type fails the record, and the failure
// travels up to the reply that holds it (child readers share one error).
// Every read checks the JSON type first; nothing is coerced.
// Integers are exact 64-bit values; Base64 data fields are strict.
//
// A record type R provides
//   static R decode(json::Reader &reader);
//   QJsonObject toJson() const;                 (when it is encoded)
// and an enumeration E travelling as a string provides, found by ADL,
//   bool fromWire(QStringView text, E &out);
//   QString toWire(E value);

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVarLengthArray>

#include <concepts>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

namespace jukora::json {

struct DecodeError {
    QString path;     // e.g. "requests[3].votes"
    QString message;  // e.g. "expected an integer"
    QString describe() const { return path.isEmpty() ? message : path + QStringLiteral(": ") + message; }
};

template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(DecodeError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    T &&operator*() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    const std::optional<T> &optional() const { return m_value; }
    const DecodeError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    DecodeError m_error;
};

class Document;
class ValueCursor;

// One value of a parsed Document: a small handle into the parser's own
// representation, valid while the Document lives. Strings are turned into
// QString only when a record asks for them, straight from their UTF-8 bytes.
class Value {
public:
    enum class Type : quint8 { Undefined, Null, Bool, Number, String, Array, Object };

    Value() = default; // undefined: a missing key, or read from something that is not an object

    Type type() const { return m_type; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    bool toBool() const;                      // false unless a boolean
    double toDouble() const;                  // 0 unless a number
    std::optional<qint64> exactInteger() const; // see json::exactInteger
    QString toString() const;                 // empty unless a string
    QByteArrayView utf8() const;              // a string's bytes; empty otherwise

    // The value under key, or undefined (also when this is not an object).
    // Of repeated keys the last one counts.
    Value value(QStringView key) const;
    bool contains(QStringView key) const { return !value(key).isUndefined(); }
    // Number of elements of an array or fields of an object.
    qsizetype size() const;

    // Walks the elements of an array or the fields of an object, in order.
    using Cursor = ValueCursor;
    Cursor cursor() const;

    // A copy as Qt's JSON value, for the few places that keep loose JSON.
    QJsonValue toQJsonValue() const;

private:
    friend struct ValueAccess;
    alignas(8) unsigned char m_element[16] = {};
    Type m_type = Type::Undefined;
};

// Walks the elements of an array or the fields of an object, in order.
class ValueCursor {
public:
    bool next(); // steps to the next element; false at the end
    const Value &value() const { return m_current; }
    QByteArrayView key() const { return m_key; } // fields only, UTF-8
private:
    friend class Value;
    alignas(8) unsigned char m_storage[32] = {};
    bool m_object = false;
    bool m_started = false;
    bool m_done = false;
    Value m_current;
    QByteArrayView m_key;
};

// A parsed JSON text. Values read from it refer into it.
class Document {
public:
    Document();
    Document(Document &&) noexcept;
    Document &operator=(Document &&) noexcept;
    ~Document();

    // Parses UTF-8 JSON text (an optional byte-order mark is skipped). Any
    // JSON value may be the top level.
    static Result<Document> parse(QByteArrayView bytes);
    // The same value as JSON text parsed again: Qt's JSON values reach the
    // records through the one reader too.
    static Document fromQJsonValue(const QJsonValue &value);

    Value root() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class Reader;

// Where a value sits in the document ("requests[3].votes"). Paths are linked
// on the stack while decoding and turned into text only for an error, so a
// successful decode builds no path strings.
class Path {
public:
    Path() = default;
    Path(QString text) : m_text(std::move(text)) {} // a root given as text

    // A path below this one; it refers to this path and the key's text, so it
    // must not outlive either.
    Path key(QStringView key) const
    {
        Path p;
        p.m_parent = this;
        p.m_key = key;
        return p;
    }
    Path index(qsizetype i) const
    {
        Path p;
        p.m_parent = this;
        p.m_index = i;
        return p;
    }
    // A key given as the document's UTF-8 bytes (map keys).
    Path utf8Key(QByteArrayView key) const
    {
        Path p;
        p.m_parent = this;
        p.m_utf8Key = key;
        p.m_isUtf8Key = true;
        return p;
    }

    QString toString() const;

private:
    const Path *m_parent = nullptr;
    QString m_text;         // root only
    QStringView m_key;      // a key below the parent
    QByteArrayView m_utf8Key;
    bool m_isUtf8Key = false;
    qsizetype m_index = -1; // or an array element below the parent
};

template <typename T>
concept Record = requires(Reader &reader, const T &record) {
    { T::decode(reader) } -> std::same_as<T>;
};

template <typename T>
concept WireEnum = std::is_enum_v<T> && requires(QStringView text, T &out, T value) {
    { fromWire(text, out) } -> std::same_as<bool>;
    { toWire(value) } -> std::convertible_to<QString>;
};

template <typename T>
concept EncodableRecord = requires(const T &record) {
    { record.toJson() } -> std::convertible_to<QJsonObject>;
};

namespace detail {
struct TextCache;
// What the readers of one decode share.
struct State {
    State();
    ~State();
    std::optional<DecodeError> error;
    std::shared_ptr<const Document> document; // kept alive for readers made from Qt values

    // A string value as QString. Short texts recur across the records of one
    // reply (genres, keys, sources, guest names, times): after the first few
    // dozen strings, equal short ASCII texts share one QString, which saves
    // their allocations and the memory of the lists that keep them.
    QString text(QByteArrayView utf8);

private:
    std::unique_ptr<TextCache> m_texts;
    quint32 m_textsRead = 0;
};
QString jsonTypeName(const Value &value);
} // namespace detail

// Decoding of one JSON value into T. Specialised below for the supported types.
template <typename T>
struct Codec;

// A key a record asks for. Records name their keys as literals (u"title"),
// whose length is known when compiling; a QStringView made from one would
// count it again at every look-up. Keys hold no NUL character.
class Key {
public:
    template <std::size_t N>
    constexpr Key(const char16_t (&literal)[N]) noexcept : m_view(literal, qsizetype(N - 1))
    {
    }
    template <typename S>
        requires std::is_convertible_v<const S &, QStringView>
    Key(const S &text) noexcept : m_view(text)
    {
    }
    constexpr operator QStringView() const noexcept { return m_view; }
    QString toString() const { return m_view.toString(); }

private:
    QStringView m_view;
};

class Reader {
public:
    // Reads a Qt JSON object (parsed again through the one reader).
    explicit Reader(const QJsonObject &object, QString path = {});
    Reader(const Value &object, const Path &path, std::shared_ptr<detail::State> state);

    // The object as Qt's JSON object: a copy, for records that keep loose JSON.
    QJsonObject object() const;
    // The value under key as it came, undefined when missing.
    Value raw(Key key) const { return find(key); }
    QString path() const { return m_path.toString(); }
    bool failed() const { return m_state->error.has_value(); }
    const DecodeError &error() const { return *m_state->error; }

    // Records the first failure; later ones are dropped.
    void fail(const QString &key, const QString &message);

    // True when the key is present and not null.
    bool has(Key key) const;
    // True when the key is present, null included.
    bool contains(Key key) const { return !find(key).isUndefined(); }

    template <typename T>
    T required(Key key)
    {
        const Value v = find(key);
        if (v.isUndefined() || v.isNull()) {
            fail(key.toString(), v.isNull() ? QStringLiteral("required value is null")
                                            : QStringLiteral("required key is missing"));
            return T {};
        }
        return read<T>(key, v);
    }

    template <typename T>
    std::optional<T> optional(Key key)
    {
        const Value v = find(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        T out = read<T>(key, v);
        if (failed())
            return std::nullopt;
        return std::optional<T>(std::move(out));
    }

    template <typename T>
    T value(Key key, T fallback)
    {
        const Value v = find(key);
        if (v.isUndefined() || v.isNull())
            return fallback;
        return read<T>(key, v);
    }

    // Lenient flags. boolThenInt: a boolean, else an integer (non-zero is true);
    // intThenBool: an integer first, then a boolean. Anything else, including a
    // missing key, null, text or a fraction, gives false; never fails.
    bool boolThenInt(Key key) const;
    bool intThenBool(Key key) const;

    // Decodes one value that is not under a key of this reader's object
    // (an array element, a map value). Used by the codecs.
    template <typename T>
    T readValue(const Path &path, const Value &v)
    {
        T out {};
        if (!failed())
            Codec<T>::decode(*this, path, v, out);
        return out;
    }

    const std::shared_ptr<detail::State> &state() const { return m_state; }
    QString childPath(QStringView key) const { return m_path.key(key).toString(); }

private:
    template <typename T>
    T read(QStringView key, const Value &v)
    {
        return readValue<T>(m_path.key(key), v);
    }

    // The object's fields, indexed once: a record asks for each of its keys,
    // mostly in the order the text holds them, so a lookup starts after the
    // last field found. Of repeated keys only the last one is indexed.
    struct Field {
        const char *key;
        quint32 keySize;
        quint32 tag; // length, first and last byte: most keys differ here already
        Value value;
    };
    void indexFields();
    Value find(QStringView key) const;

    // An object of a record's size is also hashed by tag: a look-up, also of
    // a key that is missing, then reads one or two fields whatever the order.
    static constexpr qsizetype kHashSlots = 64;
    static constexpr qsizetype kMaxHashedFields = 40;
    static unsigned hashSlot(quint32 tag) { return (tag * 0x9E3779B1u) >> 26; }

    Value m_object;
    Path m_path;
    std::shared_ptr<detail::State> m_state;
    QVarLengthArray<Field, 24> m_fields;
    mutable qsizetype m_nextField = 0;
    bool m_hashed = false;
    quint8 m_slots[kHashSlots] = {}; // field index + 1 per slot, 0 when free; only when hashed
};

// Fails the reader at an absolute path (used by the codecs).
void failAt(Reader &reader, const Path &path, const QString &message);

// The exact integer a JSON number holds, or nothing for a fraction, an
// out-of-range number or any other JSON type. For records that read loose
// dictionaries or flags that take more than one JSON type.
std::optional<qint64> exactInteger(const QJsonValue &v);
inline std::optional<qint64> exactInteger(const Value &v) { return v.exactInteger(); }

template <>
struct Codec<QString> {
    static void decode(Reader &r, const Path &path, const Value &v, QString &out);
    static QJsonValue encode(const QString &value) { return value; }
};

template <>
struct Codec<bool> {
    static void decode(Reader &r, const Path &path, const Value &v, bool &out);
    static QJsonValue encode(bool value) { return value; }
};

template <>
struct Codec<qint64> {
    static void decode(Reader &r, const Path &path, const Value &v, qint64 &out);
    static QJsonValue encode(qint64 value) { return value; }
};

// Narrower integers are range-checked.
template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, qint64>)
struct Codec<T> {
    static void decode(Reader &r, const Path &path, const Value &v, T &out)
    {
        qint64 wide = 0;
        Codec<qint64>::decode(r, path, v, wide);
        if (r.failed())
            return;
        if (wide < qint64(std::numeric_limits<T>::min()) || quint64(wide) > quint64(std::numeric_limits<T>::max())) {
            failAt(r, path, QStringLiteral("integer out of range"));
            return;
        }
        out = T(wide);
    }
    static QJsonValue encode(T value) { return qint64(value); }
};

template <>
struct Codec<double> {
    static void decode(Reader &r, const Path &path, const Value &v, double &out);
    static QJsonValue encode(double value) { return value; }
};

// Binary data travels as Base64 text (standard alphabet, padded).
template <>
struct Codec<QByteArray> {
    static void decode(Reader &r, const Path &path, const Value &v, QByteArray &out);
    static QJsonValue encode(const QByteArray &value) { return QString::fromLatin1(value.toBase64()); }
};

// A raw JSON object kept as it came (maps of mixed values).
template <>
struct Codec<QJsonObject> {
    static void decode(Reader &r, const Path &path, const Value &v, QJsonObject &out);
    static QJsonValue encode(const QJsonObject &value) { return value; }
};

template <>
struct Codec<QJsonValue> {
    static void decode(Reader &, const Path &, const Value &v, QJsonValue &out) { out = v.toQJsonValue(); }
    static QJsonValue encode(const QJsonValue &value) { return value; }
};

template <WireEnum E>
struct Codec<E> {
    static void decode(Reader &r, const Path &path, const Value &v, E &out)
    {
        if (!v.isString()) {
            failAt(r, path, QStringLiteral("expected a string, got ") + detail::jsonTypeName(v));
            return;
        }
        const QString text = r.state()->text(v.utf8());
        if (!fromWire(text, out))
            failAt(r, path, QStringLiteral("unknown value \"%1\"").arg(text));
    }
    static QJsonValue encode(E value) { return toWire(value); }
};

template <Record R>
struct Codec<R> {
    static void decode(Reader &r, const Path &path, const Value &v, R &out)
    {
        if (!v.isObject()) {
            failAt(r, path, QStringLiteral("expected an object, got ") + detail::jsonTypeName(v));
            return;
        }
        Reader child(v, path, r.state());
        out = R::decode(child);
    }
    static QJsonValue encode(const R &value)
        requires EncodableRecord<R>
    {
        return value.toJson();
    }
};

template <typename T>
struct Codec<QList<T>> {
    static void decode(Reader &r, const Path &path, const Value &v, QList<T> &out)
    {
        if (!v.isArray()) {
            failAt(r, path, QStringLiteral("expected an array, got ") + detail::jsonTypeName(v));
            return;
        }
        out.clear();
        out.reserve(v.size());
        Value::Cursor cursor = v.cursor();
        for (qsizetype i = 0; cursor.next(); ++i) {
            const Value &element = cursor.value();
            const Path elementPath = path.index(i);
            if (element.isNull()) {
                failAt(r, elementPath, QStringLiteral("null element"));
                return;
            }
            // Decoded in place: a record is not moved into the list.
            Codec<T>::decode(r, elementPath, element, out.emplace_back());
            if (r.failed())
                return;
        }
    }
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray array;
        for (const T &element : list)
            array.append(Codec<T>::encode(element));
        return array;
    }
};

// Of repeated keys the last one counts, as everywhere in the reader.
template <typename T>
struct Codec<QMap<QString, T>> {
    static void decode(Reader &r, const Path &path, const Value &v, QMap<QString, T> &out)
    {
        if (!v.isObject()) {
            failAt(r, path, QStringLiteral("expected an object, got ") + detail::jsonTypeName(v));
            return;
        }
        out.clear();
        Value::Cursor cursor = v.cursor();
        while (cursor.next()) {
            const Path elementPath = path.utf8Key(cursor.key());
            if (cursor.value().isNull()) {
                failAt(r, elementPath, QStringLiteral("null value"));
                return;
            }
            out.insert(QString::fromUtf8(cursor.key()), r.readValue<T>(elementPath, cursor.value()));
            if (r.failed())
                return;
        }
    }
    static QJsonValue encode(const QMap<QString, T> &map)
    {
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), Codec<T>::encode(it.value()));
        return object;
    }
};

// Encoding: absent optionals are left out; null is never written by accident.
class Writer {
public:
    Writer() = default;
    explicit Writer(QJsonObject start) : m_object(std::move(start)) {}

    template <typename T>
    Writer &set(const QString &key, const T &value)
    {
        m_object.insert(key, Codec<T>::encode(value));
        return *this;
    }

    template <typename T>
    Writer &set(const QString &key, const std::optional<T> &value)
    {
        if (value)
            m_object.insert(key, Codec<T>::encode(*value));
        return *this;
    }

    // The few places that must send an explicit JSON null.
    Writer &setNull(const QString &key)
    {
        m_object.insert(key, QJsonValue::Null);
        return *this;
    }

    QJsonObject object() const { return m_object; }
    operator QJsonObject() const { return m_object; }

private:
    QJsonObject m_object;
};

template <typename T>
QJsonValue encode(const T &value)
{
    return Codec<T>::encode(value);
}

// Parses bytes as JSON into Qt's JSON document (an object or an array at the
// top); a syntax error is reported as a DecodeError.
Result<QJsonDocument> parse(const QByteArray &bytes);

// The same, with a null document for text that is not JSON or whose top level
// is neither an object nor an array; for loose reads that need no reason.
QJsonDocument parseOrNull(QByteArrayView bytes);

// Decodes a value of type T from a value of a parsed Document.
template <typename T>
Result<T> decodeValue(const Value &value)
{
    Reader root {Value(), Path(), std::make_shared<detail::State>()};
    T out = root.readValue<T>(Path(), value);
    if (root.failed())
        return root.error();
    return out;
}

// Decodes a value of type T from Qt's JSON value (read again through the one reader).
template <typename T>
Result<T> decodeValue(const QJsonValue &value)
{
    const Document document = Document::fromQJsonValue(value);
    return decodeValue<T>(document.root());
}

// Decodes a value of type T from JSON text (an object for records, an array for lists).
template <typename T>
Result<T> decode(QByteArrayView bytes)
{
    auto document = Document::parse(bytes);
    if (!document)
        return document.error();
    return decodeValue<T>(document->root());
}

// Compact JSON text of a record, list or value.
template <typename T>
QByteArray encodeToBytes(const T &value)
{
    const QJsonValue v = Codec<T>::encode(value);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// ISO 8601 text of the current time in UTC with "Z" and no fractional seconds.
QString nowIso8601();

} // namespace jukora::json
