/*
 * Parses JSON with simdjson and hands it out as light Value handles, cursors and Readers that
 * decode fields into typed variables. Bytes go through Document::parse into a pooled parser;
 * Values point into that parser's memory, so they are good only while the Document lives. A Reader
 * keeps its Document in a State shared with nested Readers, along with the first decode error and
 * a cache of short texts. Codecs record failures there and carry on, so the error has to be looked
 * at after decoding.
 */
#include "Json.h"

#include <QDateTime>
#include <QVarLengthArray>

#include <simdjson.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace jukora::json {

namespace dom = simdjson::dom;

// Value and Cursor keep the parser's element and iterators in plain storage,
// so the header stays free of the parser.
static_assert(sizeof(dom::element) <= 16 && alignof(dom::element) <= 8);
// Elements and iterators travel through raw bytes with memcpy, which the language allows only for
// trivially copyable types.
static_assert(std::is_trivially_copyable_v<dom::element>);
// A cursor stores two iterators, the current one and the end, hence the doubled size.
static_assert(sizeof(dom::array::iterator) * 2 <= 32 && alignof(dom::array::iterator) <= 8);
static_assert(sizeof(dom::object::iterator) * 2 <= 32 && alignof(dom::object::iterator) <= 8);
static_assert(std::is_trivially_copyable_v<dom::array::iterator>);
static_assert(std::is_trivially_copyable_v<dom::object::iterator>);

// The bridge between a Value's raw bytes and the parser's element. What element() returns is
// usable only if make() filled the Value, so callers check m_type before they use it.
struct ValueAccess {
    static Value make(dom::element element)
    {
        Value v;
        std::memcpy(v.m_element, &element, sizeof element);
        switch (element.type()) {
        case dom::element_type::ARRAY:
            v.m_type = Value::Type::Array;
            break;
        case dom::element_type::OBJECT:
            v.m_type = Value::Type::Object;
            break;
        case dom::element_type::INT64:
        case dom::element_type::UINT64:
        case dom::element_type::DOUBLE:
            v.m_type = Value::Type::Number;
            break;
        case dom::element_type::STRING:
            v.m_type = Value::Type::String;
            break;
        case dom::element_type::BOOL:
            v.m_type = Value::Type::Bool;
            break;
        case dom::element_type::NULL_VALUE:
            v.m_type = Value::Type::Null;
            break;
        }
        return v;
    }
    static dom::element element(const Value &v)
    {
        dom::element element;
        std::memcpy(static_cast<void *>(&element), v.m_element, sizeof element);
        return element;
    }
};

namespace {

// Views the bytes without copying, so the result lasts no longer than the memory behind the text.
QByteArrayView bytesOf(std::string_view text)
{
    return {text.data(), qsizetype(text.size())};
}

// A key asked for (UTF-16) against a key in the document (UTF-8). Keys asked
// for are nearly always ASCII, which compare byte for unit.
bool keyEquals(QStringView wanted, std::string_view key)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units (one to three bytes for one unit, four
    // for two), so a longer wanted text cannot match.
    if (size_t(wanted.size()) > key.size())
        return false;
    bool ascii = true;
    for (const QChar c : wanted) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii)
        return QString::fromUtf8(key.data(), qsizetype(key.size())) == wanted;
    // The wanted text is ASCII from here on, so equal texts have equal lengths.
    if (size_t(wanted.size()) != key.size())
        return false;
    const char16_t *w = wanted.utf16();
    for (size_t i = 0; i < key.size(); ++i) {
        // The step through unsigned char keeps bytes from 0x80 up from being sign-extended where
        // char is signed.
        if (char16_t(static_cast<unsigned char>(key[i])) != w[i])
            return false;
    }
    return true;
}

// Whether the document's key is the wanted one, byte for unit, with every
// unit in ASCII (a unit beyond it never equals a byte of a UTF-8 sequence as
// text). Keys are short: a loop without early exits costs less than its branches.
bool sameAsciiKey(const char *key, const char16_t *wanted, qsizetype size)
{
    // Both pointers must have at least size elements behind them; callers compare the lengths
    // first.
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight at a time: the bytes widened to units, compared with the units
    // and with the units' bits above ASCII.
    const __m128i zero = _mm_setzero_si128();
    const __m128i aboveAscii = _mm_set1_epi16(short(0xFF80));
    for (; i + 8 <= size; i += 8) {
        // This reads exactly eight bytes and the next line eight units, so the loop bound keeps
        // both loads inside the key.
        const __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(key + i)), zero);
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(wanted + i));
        // A lane is zero only when byte and unit agree and the unit is ASCII. Byte 0xE9 against
        // U+00E9 shows no XOR difference, but 0x00E9 & 0xFF80 = 0x80 still marks the lane.
        const __m128i difference = _mm_or_si128(_mm_xor_si128(bytes, units), _mm_and_si128(units, aboveAscii));
        // All sixteen mask bits set means that all eight lanes were zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(difference, zero)) != 0xFFFF)
            return false;
    }
#endif
    // Handles the last zero to seven units after the vector loop, or the whole key where SSE2 is
    // not available.
    unsigned difference = 0;
    for (; i < size; ++i)
        difference |= (unsigned(static_cast<unsigned char>(key[i])) ^ unsigned(wanted[i])) | (wanted[i] & 0xFF80u);
    return difference == 0;
}

bool isAsciiKey(const char16_t *wanted, qsizetype size)
{
    // Any bit set in a unit survives the OR, so one unit of 0x80 or above lifts the result to at
    // least 0x80. An empty key counts as ASCII.
    char16_t units = 0;
    for (qsizetype i = 0; i < size; ++i)
        units |= wanted[i];
    return units < 0x80;
}

std::optional<qint64> exactIntegerOfDouble(double d)
{
    // The range of qint64 is [-2^63, 2^63); both bounds are exact doubles.
    constexpr double kLimit = 9223372036854775808.0;
    // Negating the whole range test also turns NaN away, which fails both comparisons. The cast
    // below is undefined for values outside this range.
    if (!(d >= -kLimit && d < kLimit))
        return std::nullopt;
    // The cast cuts off the fraction: 2.5 becomes 2 and differs on the way back, while 5.0 passes
    // as 5.
    const auto i = qint64(d);
    if (double(i) != d)
        return std::nullopt;
    return i;
}

} // namespace

bool Value::toBool() const
{
    // The type test has to come first, because value_unsafe() does not check whether the element
    // really is a boolean.
    return m_type == Type::Bool && ValueAccess::element(*this).get_bool().value_unsafe();
}

// Anything but a number gives 0. Integers beyond 2^53 may be rounded, as a double cannot hold each
// of them.
double Value::toDouble() const
{
    if (m_type != Type::Number)
        return 0;
    const dom::element e = ValueAccess::element(*this);
    switch (e.type()) {
    case dom::element_type::INT64:
        return double(e.get_int64().value_unsafe());
    case dom::element_type::UINT64:
        return double(e.get_uint64().value_unsafe());
    default:
        return e.get_double().value_unsafe();
    }
}

// Accepts a number by its value, not its spelling: 3 and 3.0 both give 3.
std::optional<qint64> Value::exactInteger() const
{
    if (m_type != Type::Number)
        return std::nullopt;
    const dom::element e = ValueAccess::element(*this);
    switch (e.type()) {
    case dom::element_type::INT64:
        return qint64(e.get_int64().value_unsafe());
    case dom::element_type::UINT64:
        // Above the signed range: never an exact qint64.
        return std::nullopt;
    default:
        return exactIntegerOfDouble(e.get_double().value_unsafe());
    }
}

// A view into the parser's memory, unlike toString(), which makes a text of its own that may
// outlive the Document.
QByteArrayView Value::utf8() const
{
    if (m_type != Type::String)
        return {};
    return bytesOf(ValueAccess::element(*this).get_string().value_unsafe());
}

QString Value::toString() const
{
    if (m_type != Type::String)
        return {};
    const std::string_view text = ValueAccess::element(*this).get_string().value_unsafe();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Walks all fields and keeps the last match, so a repeated key gives its last value, as in Reader
// and toQJsonValue(). Each call costs a full scan; Reader builds an index for repeated lookups.
Value Value::value(QStringView key) const
{
    if (m_type != Type::Object)
        return {};
    Value found;
    const dom::object object = ValueAccess::element(*this).get_object().value_unsafe();
    for (const dom::key_value_pair field : object) {
        if (keyEquals(key, field.key))
            found = ValueAccess::make(field.value);
    }
    return found;
}

qsizetype Value::size() const
{
    const dom::element e = ValueAccess::element(*this);
    if (m_type == Type::Array)
        return qsizetype(e.get_array().value_unsafe().size());
    if (m_type == Type::Object)
        return qsizetype(e.get_object().value_unsafe().size());
    return 0;
}

// Copies the begin and end iterators side by side into the cursor's bytes. m_object has to agree
// with the kind stored, because next() chooses by it the iterator type it reads those bytes as.
ValueCursor Value::cursor() const
{
    ValueCursor cursor;
    const dom::element e = ValueAccess::element(*this);
    if (m_type == Type::Array) {
        const dom::array array = e.get_array().value_unsafe();
        const dom::array::iterator range[2] = {array.begin(), array.end()};
        std::memcpy(cursor.m_storage, range, sizeof range);
    } else if (m_type == Type::Object) {
        const dom::object object = e.get_object().value_unsafe();
        const dom::object::iterator range[2] = {object.begin(), object.end()};
        std::memcpy(cursor.m_storage, range, sizeof range);
        cursor.m_object = true;
    } else {
        cursor.m_done = true; // nothing to walk
    }
    return cursor;
}

namespace {

// Steps the [current, end) pair a cursor keeps in its storage: the element
// stepped to, or nothing at the end.
template <typename Iterator>
std::optional<Iterator> step(unsigned char *storage, bool started)
{
    // The first call does not advance, so it yields the first element. For [a, b] the calls give
    // a, then b, then nothing; the position is written back each time for the next call.
    Iterator range[2];
    std::memcpy(static_cast<void *>(range), storage, sizeof range);
    if (started)
        ++range[0];
    std::memcpy(storage, static_cast<const void *>(range), sizeof range);
    if (!(range[0] != range[1]))
        return std::nullopt;
    return range[0];
}

} // namespace

bool ValueCursor::next()
{
    // Once the end is reached it stays reached; without this the iterator would be stepped past
    // it.
    if (m_done)
        return false;
    const bool started = std::exchange(m_started, true);
    if (m_object) {
        const auto field = step<dom::object::iterator>(m_storage, started);
        if (field) {
            m_key = bytesOf(field->key());
            m_current = ValueAccess::make(field->value());
        }
        // At the end the last key and value stay in the cursor, so just the return value tells
        // that the walk is over.
        m_done = !field;
        return field.has_value();
    }
    const auto element = step<dom::array::iterator>(m_storage, started);
    if (element)
        m_current = ValueAccess::make(**element);
    m_done = !element;
    return element.has_value();
}

// Builds a deep copy in Qt's types, calling itself once per nested value, so the result does not
// depend on the Document.
QJsonValue Value::toQJsonValue() const
{
    switch (m_type) {
    case Type::Undefined:
        return QJsonValue(QJsonValue::Undefined);
    case Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Type::Bool:
        return toBool();
    case Type::Number:
        // Only what the parser holds as a signed integer goes in as one; 5.0 and integers above
        // 2^63 - 1 are stored as doubles.
        if (const auto integer = exactInteger(); integer && ValueAccess::element(*this).is_int64())
            return *integer;
        return toDouble();
    case Type::String:
        return toString();
    case Type::Array: {
        QJsonArray array;
        ValueCursor c = cursor();
        while (c.next())
            array.append(c.value().toQJsonValue());
        return array;
    }
    case Type::Object: {
        // insert() replaces an equal key, so the last of repeated keys survives here as well.
        QJsonObject object;
        ValueCursor c = cursor();
        while (c.next())
            object.insert(QString::fromUtf8(c.key()), c.value().toQJsonValue());
        return object;
    }
    }
    return {};
}

// ---- Document ----

// Parsing into memory the process touched before is many times faster than
// into fresh pages, so parsers and their padded input buffers are reused. A
// Document holds its parser for as long as it lives; idle ones wait here.
// (Outside the anonymous namespace: Document's private part holds one.)
struct ParserSlot {
    dom::parser parser;
    std::unique_ptr<char[]> buffer;
    size_t bufferSize = 0;

    // The text, copied with the zeroed padding the parser reads past its end.
    const char *padded(QByteArrayView bytes)
    {
        // The buffer grows but does not shrink. It is allocated without zeroing, since the copy
        // and the padding below set each byte the parser reads. A second call overwrites the
        // earlier text.
        const size_t needed = size_t(bytes.size()) + simdjson::SIMDJSON_PADDING;
        if (needed > bufferSize) {
            buffer = std::make_unique_for_overwrite<char[]>(needed);
            bufferSize = needed;
        }
        if (!bytes.isEmpty())
            std::memcpy(buffer.get(), bytes.data(), size_t(bytes.size()));
        // Needed on reuse too, when these bytes may be left over from a longer document.
        std::memset(buffer.get() + bytes.size(), 0, simdjson::SIMDJSON_PADDING);
        return buffer.get();
    }
};

namespace {

// A locked stack of idle parsers. take() passes on ownership, so a slot serves one Document at a
// time, and giving back and taking work at the same end, so the most recently used memory comes
// first.
class ParserPool {
public:
    static ParserPool &instance()
    {
        static ParserPool pool;
        return pool;
    }

    std::unique_ptr<ParserSlot> take()
    {
        {
            // The inner block releases the lock before a new slot is allocated below, so other
            // threads do not wait for that.
            const std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                auto slot = std::move(m_idle.back());
                m_idle.pop_back();
                return slot;
            }
        }
        return std::make_unique<ParserSlot>();
    }

    void give(std::unique_ptr<ParserSlot> slot)
    {
        // A parser sized for an unusually large document is let go rather
        // than kept for the life of the process.
        if (!slot || slot->bufferSize > kKeptBufferLimit)
            return;
        // A slot that finds the pool full is destroyed when this function ends, like the oversized
        // one above.
        const std::lock_guard lock(m_mutex);
        if (m_idle.size() < kKeptParsers)
            m_idle.push_back(std::move(slot));
    }

private:
    static constexpr size_t kKeptParsers = 2;
    // 48 * 1,048,576 = 50,331,648 bytes; the limit is held against the buffer size, padding
    // included.
    static constexpr size_t kKeptBufferLimit = size_t(48) << 20; // bytes of JSON text

    std::mutex m_mutex;
    std::vector<std::unique_ptr<ParserSlot>> m_idle;
};

} // namespace

// Ties one parser to one Document, from construction to destruction. root points into that parser,
// so once the slot is back in the pool, the next parse overwrites what old Values refer to.
struct Document::Private {
    std::unique_ptr<ParserSlot> slot = ParserPool::instance().take();
    dom::element root;
    ~Private() { ParserPool::instance().give(std::move(slot)); }
};

// Defaulted here, where Private is complete. A move passes on the pointer and leaves the parser at
// its address, so Values taken before the move stay good as long as the new owner lives.
Document::Document() = default;
Document::Document(Document &&) noexcept = default;
Document &Document::operator=(Document &&) noexcept = default;
Document::~Document() = default;

Value Document::root() const
{
    return d ? ValueAccess::make(d->root) : Value();
}

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads four hex digits at the given place, or gives -1 when the text ends too soon or a digit is
// wrong. Callers compare the result with the surrogate ranges, where -1 never falls.
int hexQuad(QByteArrayView text, qsizetype at)
{
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char c = text[i];
        if (!isHexDigit(c))
            return -1;
        // After the check above, a character up to '9' is a digit, and | 0x20 folds letters to
        // lower case: 'D' gives 'd' - 'a' + 10 = 13.
        value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// Whether an integer literal (digits only, after an optional minus) lies
// outside what the parser keeps as an integer: [-2^63, 2^64).
bool integerOutOfRange(QByteArrayView digits, bool negative)
{
    const QByteArrayView limit = negative ? QByteArrayView("9223372036854775808") : QByteArrayView("18446744073709551615");
    // JSON integers carry no leading zeros, so more digits means a larger number.
    if (digits.size() != limit.size())
        return digits.size() > limit.size();
    // At equal length, the byte order of digits is their numeric order: 18446744073709551616
    // differs from the limit in its last digit, 6 against 5, and is out of range.
    return std::memcmp(digits.data(), limit.data(), size_t(digits.size())) > 0;
}

// Two kinds of valid JSON text the parser refuses, rewritten for a second
// attempt: integers beyond 64 bits become decimal numbers (read as doubles, as
// any JSON number that large), and unpaired UTF-16 surrogate escapes become
// U+FFFD (the text cannot hold them as Unicode). Nothing when there is nothing
// to rewrite.
std::optional<QByteArray> rewriteForSecondAttempt(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    bool changed = false;
    // Keeps digits inside texts from being taken for numbers, and escapes from being looked for
    // outside them.
    bool inString = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\' && i + 1 < text.size()) {
                if (text[i + 1] == 'u') {
                    const int unit = hexQuad(text, i + 2);
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        // The first escape covers i to i + 5 and its partner i + 6 to i + 11. A
                        // good pair is copied as twelve bytes at once; otherwise its second half
                        // would be met alone and replaced.
                        const bool paired = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u'
                                            && hexQuad(text, i + 8) >= 0xDC00 && hexQuad(text, i + 8) <= 0xDFFF;
                        if (paired) {
                            out.append(text.sliced(i, 12));
                            i += 12;
                            continue;
                        }
                    }
                    // Replaces the six bytes of this escape alone; whatever follows is judged on
                    // its own in the next pass.
                    if (unit >= 0xD800 && unit <= 0xDFFF) {
                        out.append("\\uFFFD");
                        changed = true;
                        i += 6;
                        continue;
                    }
                }
                out.append(text.sliced(i, 2));
                i += 2;
                continue;
            }
            out.append(c);
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.append(c);
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            // Takes in each character a JSON number may contain, so a fraction or an exponent
            // lands in the token and keeps it from counting as a plain integer.
            qsizetype end = i;
            while (end < text.size()
                   && (text[end] == '-' || text[end] == '+' || text[end] == '.' || text[end] == 'e'
                       || text[end] == 'E' || (text[end] >= '0' && text[end] <= '9')))
                ++end;
            const QByteArrayView token = text.sliced(i, end - i);
            out.append(token);
            const bool negative = token.startsWith('-');
            const QByteArrayView digits = negative ? token.sliced(1) : token;
            bool plainInteger = !digits.isEmpty();
            for (const char d : digits)
                plainInteger = plainInteger && d >= '0' && d <= '9';
            if (plainInteger && integerOutOfRange(digits, negative)) {
                // 18446744073709551616 becomes 18446744073709551616.0, which the parser reads as a
                // double.
                out.append(".0");
                changed = true;
            }
            i = end;
            continue;
        }
        out.append(c);
        ++i;
    }
    // Tells the caller that a second attempt would meet the very same text.
    if (!changed)
        return std::nullopt;
    return out;
}

QString parseErrorText(simdjson::error_code code)
{
    return QStringLiteral("invalid JSON: ") + QString::fromUtf8(simdjson::error_message(code));
}

} // namespace

// The caller's bytes need no padding and may go away after the call: padded() copies them, and the
// parser keeps texts in its own memory.
Result<Document> Document::parse(QByteArrayView bytes)
{
    // Drops a leading UTF-8 byte order mark, which is not part of the JSON text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    Document document;
    document.d = std::make_unique<Private>();
    ParserSlot &slot = *document.d->slot;
    // The false tells the parser not to make its own padded copy, since padded() has already added
    // the padding.
    simdjson::error_code code
        = slot.parser.parse(slot.padded(bytes), size_t(bytes.size()), false).get(document.d->root);
    if (code == simdjson::NUMBER_ERROR || code == simdjson::STRING_ERROR) {
        if (const auto rewritten = rewriteForSecondAttempt(bytes)) {
            const simdjson::error_code second
                = slot.parser.parse(slot.padded(*rewritten), size_t(rewritten->size()), false).get(document.d->root);
            // Success is code zero, so a good second attempt clears the error. If it fails as
            // well, the first code stays and is the one reported, as it belongs to the text the
            // caller gave.
            if (!second)
                code = second;
        }
    }
    if (code)
        return DecodeError {QString(), parseErrorText(code)};
    return document;
}

Document Document::fromQJsonValue(const QJsonValue &value)
{
    // Qt writes documents only, so the value travels as the one element of an array.
    const QByteArray text = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    auto parsed = parse(text);
    Document document;
    if (!parsed)
        return document; // Qt's own output always parses; an undefined root reads as nothing
    document = std::move(*parsed);
    dom::element first;
    // Steps from the wrapping array to its element; the new root still points into the same
    // parser.
    if (document.d->root.get_array().at(0).get(first))
        return Document();
    document.d->root = first;
    return document;
}

// ---- Reader and codecs ----

namespace detail {

// A direct-mapped table of short ASCII texts: a text takes the slot of its
// hash, replacing whatever was there, so the table never grows and a miss
// costs one comparison.
struct TextCache {
    // Must stay a power of two, because text() picks the slot by masking the hash with kSlots - 1.
    static constexpr size_t kSlots = 4096;
    static constexpr qsizetype kMaxBytes = 32;
    struct Slot {
        quint64 hash = 0;
        QString text;
    };
    std::unique_ptr<Slot[]> table = std::make_unique<Slot[]>(kSlots);
};

// Defaulted here, where TextCache is complete, since State owns one through a pointer.
State::State() = default;
State::~State() = default;

// Returns the text, sharing one QString among repeats of short ASCII texts. Empty, longer and
// non-ASCII texts are decoded directly and do not touch the table.
QString State::text(QByteArrayView utf8)
{
    // A decode of a few fields would spend more on the table than it saves.
    constexpr quint32 kTextsBeforeCaching = 48;
    const qsizetype size = utf8.size();
    // The counter rises only for texts of 1 to 32 bytes, so the 48th of these is the first to use
    // the table.
    if (size == 0 || size > TextCache::kMaxBytes || ++m_textsRead < kTextsBeforeCaching)
        return QString::fromUtf8(utf8);
    // A hash over eight bytes at a time, noting any byte outside ASCII on the way.
    const auto mix = [](quint64 hash, quint64 word) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        return hash ^ hash >> 32;
    };
    const char *bytes = utf8.data();
    // Starting from the size tells apart texts whose zero-filled last words are equal, such as "a"
    // and "a" followed by a NUL.
    quint64 hash = quint64(size);
    quint64 high = 0;
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, bytes + at, 8);
        high |= word;
        hash = mix(hash, word);
    }
    if (at < size) {
        // The word starts as zero so that the bytes beyond a short tail are the same at each call
        // and the hash is repeatable.
        quint64 word = 0;
        std::memcpy(&word, bytes + at, size_t(size - at));
        high |= word;
        hash = mix(hash, word);
    }
    // The mask picks the top bit of each of the eight bytes; one byte of 0x80 or above in the text
    // is enough to set it.
    if (high & 0x8080808080808080ull)
        return QString::fromUtf8(utf8);
    if (!m_texts)
        m_texts = std::make_unique<TextCache>();
    TextCache::Slot &slot = m_texts->table[hash & (TextCache::kSlots - 1)];
    // Equal hashes do not prove equal texts, so the characters are compared too. size is above
    // zero here, so an unused slot with its empty text cannot match.
    if (slot.hash == hash && slot.text.size() == size
        && sameAsciiKey(bytes, reinterpret_cast<const char16_t *>(slot.text.utf16()), size))
        return slot.text;
    slot.hash = hash;
    // Latin-1 is exact for a text known to be ASCII and spares the UTF-8 decoding. The copy
    // returned shares its data with the slot.
    slot.text = QString::fromLatin1(utf8);
    return slot.text;
}

QString jsonTypeName(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return QStringLiteral("null");
    case Value::Type::Bool:
        return QStringLiteral("a boolean");
    case Value::Type::Number:
        return QStringLiteral("a number");
    case Value::Type::String:
        return QStringLiteral("a string");
    case Value::Type::Array:
        return QStringLiteral("an array");
    case Value::Type::Object:
        return QStringLiteral("an object");
    case Value::Type::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

} // namespace detail

std::optional<qint64> exactInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger() hands back its default for non-integral values, so two
    // different defaults tell an integer from a fraction without going through double.
    const qint64 a = v.toInteger(0);
    // For 2.5 the calls give 0 and 1, which differ; for 7 both give 7.
    const qint64 b = v.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

Reader::Reader(const QJsonObject &object, QString path)
    : m_path(std::move(path))
    , m_state(std::make_shared<detail::State>())
{
    // The object is written out as text and parsed again, so a Reader over Qt's types works just
    // like one over parsed bytes.
    auto document = std::make_shared<Document>(Document::fromQJsonValue(object));
    // The root is taken before the pointer is moved into the State, which then keeps the memory
    // behind m_object alive.
    m_object = document->root();
    m_state->document = std::move(document);
    indexFields();
}

// Reads a nested object with the State of its parent, so both report into the same error and share
// the cached texts.
Reader::Reader(const Value &object, const Path &path, std::shared_ptr<detail::State> state)
    : m_object(object)
    , m_path(path)
    , m_state(std::move(state))
{
    indexFields();
}

namespace {

// Packs length, first and last byte into one number for a quick first test: "id" gives 0x20000 ^
// 0x6900 ^ 0x64 = 0x26964. Different keys can share a tag, so a match is confirmed on the whole
// key.
quint32 keyTag(size_t size, unsigned first, unsigned last)
{
    return quint32(size) << 16 ^ quint32(first & 0xFF) << 8 ^ quint32(last & 0xFF);
}

quint32 keyTag(std::string_view key)
{
    return key.empty() ? 0 : keyTag(key.size(), static_cast<unsigned char>(key.front()), static_cast<unsigned char>(key.back()));
}

} // namespace

void Reader::indexFields()
{
    // A value that is not an object leaves the index empty, so lookups find nothing; no error is
    // recorded here.
    if (!m_object.isObject())
        return;
    const dom::object object = ValueAccess::element(m_object).get_object().value_unsafe();
    const auto size = qsizetype(object.size());
    m_fields.reserve(size);
    // Slots hold a field's position plus one in a single byte, with 0 for free. kMaxHashedFields
    // therefore has to stay within 255 and below kHashSlots, so that probing always meets a free
    // slot.
    m_hashed = size <= kMaxHashedFields;
    if (m_hashed) {
        for (const dom::key_value_pair field : object) {
            const std::string_view key = field.key;
            const quint32 tag = keyTag(key);
            // On a collision the next slot is tried, wrapping round by the mask, which needs
            // kHashSlots to be a power of two. find() walks the same way.
            for (unsigned slot = hashSlot(tag);; slot = (slot + 1) & (kHashSlots - 1)) {
                if (m_slots[slot] == 0) {
                    m_fields.append(Field {key.data(), quint32(key.size()), tag, ValueAccess::make(field.value)});
                    m_slots[slot] = quint8(m_fields.size());
                    break;
                }
                // A repeated key: its last value counts.
                Field &seen = m_fields[m_slots[slot] - 1];
                if (seen.tag == tag && seen.keySize == key.size() && std::memcmp(seen.key, key.data(), key.size()) == 0) {
                    seen.value = ValueAccess::make(field.value);
                    break;
                }
            }
        }
        return;
    }
    // Larger objects get a plain list. With a repeated key the earlier field is removed and the
    // new one appended, so the list follows the order of the last occurrences.
    for (const dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        const quint32 tag = keyTag(key);
        // A repeated key replaces the earlier field.
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            const Field &seen = m_fields[i];
            if (seen.tag == tag && seen.keySize == key.size() && std::memcmp(seen.key, key.data(), key.size()) == 0) {
                m_fields.remove(i);
                break;
            }
        }
        m_fields.append(Field {key.data(), quint32(key.size()), tag, ValueAccess::make(field.value)});
    }
}

Value Reader::find(QStringView key) const
{
    const qsizetype count = m_fields.size();
    if (count == 0)
        return {};
    const char16_t *wanted = key.utf16();
    const qsizetype size = key.size();
    // Compares the key as text against each field, for keys whose UTF-16 units differ from the
    // document's UTF-8 bytes.
    const auto outsideAscii = [&]() -> Value {
        for (const Field &field : m_fields) {
            if (keyEquals(key, std::string_view(field.key, field.keySize)))
                return field.value;
        }
        return {};
    };
    // For an ASCII key units and bytes are the same, so this equals the tag indexFields()
    // computed. For other keys length and bytes differ, and the tag says nothing.
    const quint32 tag = size == 0 ? 0 : keyTag(size_t(size), wanted[0], wanted[size - 1]);
    if (m_hashed) {
        for (unsigned slot = hashSlot(tag);; slot = (slot + 1) & (kHashSlots - 1)) {
            const quint8 at = m_slots[slot];
            // Nothing is ever taken out of the table, so a free slot ends the chain and proves
            // that no field has this tag and key.
            if (at == 0)
                break;
            const Field &field = m_fields[at - 1];
            if (field.tag == tag && field.keySize == quint32(size) && sameAsciiKey(field.key, wanted, size))
                return field.value;
        }
        // Only a key outside ASCII is hashed by other bytes than its own.
        return isAsciiKey(wanted, size) ? Value() : outsideAscii();
    }
    if (!isAsciiKey(wanted, size))
        return outsideAscii();
    // Starts just behind the field found last, so keys asked for in document order match at the
    // first comparison. The loop goes round once, so other orders work as well, only slower.
    qsizetype at = m_nextField < count ? m_nextField : 0;
    for (qsizetype n = 0; n < count; ++n, at = (at + 1 == count ? 0 : at + 1)) {
        const Field &field = m_fields[at];
        if (field.tag != tag || field.keySize != quint32(size))
            continue;
        if (sameAsciiKey(field.key, wanted, size)) {
            m_nextField = at + 1;
            return field.value;
        }
    }
    return {};
}

QJsonObject Reader::object() const
{
    return m_object.toQJsonValue().toObject();
}

// Collects the steps from this one up to the root through the parent pointers, then writes them
// from the root down: key "a", index 2, key "b" under an empty root gives "a[2].b". The parents
// must still be alive.
QString Path::toString() const
{
    QVarLengthArray<const Path *, 16> chain;
    for (const Path *p = this; p; p = p->m_parent)
        chain.append(p);
    QString text;
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        const Path &p = **it;
        if (!p.m_parent) {
            text = p.m_text;
        } else if (p.m_index >= 0) {
            text += QLatin1Char('[') + QString::number(p.m_index) + QLatin1Char(']');
        } else {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            if (p.m_isUtf8Key)
                text += QString::fromUtf8(p.m_utf8Key);
            else
                text += p.m_key;
        }
    }
    return text;
}

// An empty key reports the failure on the object itself instead of one of its fields.
void Reader::fail(const QString &key, const QString &message)
{
    if (key.isEmpty())
        failAt(*this, m_path, message);
    else
        failAt(*this, m_path.key(key), message);
}

void failAt(Reader &reader, const Path &path, const QString &message)
{
    const auto &state = reader.state();
    // The first error is kept and later ones are dropped, as they may only follow from it. The
    // path text is built just for the one that is kept.
    if (!state->error)
        state->error = DecodeError {path.toString(), message};
}

// An explicit null counts as absent.
bool Reader::has(Key key) const
{
    const Value v = find(key);
    return !v.isUndefined() && !v.isNull();
}

// Records no error: a missing key, a text or a fraction such as 0.5 reads as false, and any whole
// number other than 0 as true.
bool Reader::boolThenInt(Key key) const
{
    const Value v = find(key);
    if (v.isBool())
        return v.toBool();
    if (const auto i = v.exactInteger())
        return *i != 0;
    return false;
}

// Gives the same answers as boolThenInt(), since one value is never both a number and a boolean.
bool Reader::intThenBool(Key key) const
{
    const Value v = find(key);
    if (const auto i = v.exactInteger())
        return *i != 0;
    if (v.isBool())
        return v.toBool();
    return false;
}

// Like the codecs below, leaves out as it was when the value does not fit and records the failure,
// so decoding goes on with the next field.
void Codec<QString>::decode(Reader &r, const Path &path, const Value &v, QString &out)
{
    if (!v.isString()) {
        failAt(r, path, QStringLiteral("expected a string, got ") + detail::jsonTypeName(v));
        return;
    }
    out = r.state()->text(v.utf8());
}

void Codec<bool>::decode(Reader &r, const Path &path, const Value &v, bool &out)
{
    if (!v.isBool()) {
        failAt(r, path, QStringLiteral("expected a boolean, got ") + detail::jsonTypeName(v));
        return;
    }
    out = v.toBool();
}

void Codec<qint64>::decode(Reader &r, const Path &path, const Value &v, qint64 &out)
{
    // Fails for numbers without an exact qint64 as well as for values that are not numbers; 5.0 is
    // accepted as 5.
    const auto integer = v.exactInteger();
    if (!integer) {
        failAt(r, path,
               v.isNumber() ? QStringLiteral("expected an integer, got a fraction")
                            : QStringLiteral("expected an integer, got ") + detail::jsonTypeName(v));
        return;
    }
    out = *integer;
}

void Codec<double>::decode(Reader &r, const Path &path, const Value &v, double &out)
{
    if (!v.isNumber()) {
        failAt(r, path, QStringLiteral("expected a number, got ") + detail::jsonTypeName(v));
        return;
    }
    out = v.toDouble();
}

void Codec<QByteArray>::decode(Reader &r, const Path &path, const Value &v, QByteArray &out)
{
    if (!v.isString()) {
        failAt(r, path, QStringLiteral("expected Base64 text, got ") + detail::jsonTypeName(v));
        return;
    }
    const QByteArrayView text = v.utf8();
    // Qt's decoder accepts text without its closing "=" signs, so the full length is required
    // here. An empty text passes and gives empty data.
    if (text.size() % 4 != 0) {
        failAt(r, path, QStringLiteral("invalid Base64 text"));
        return;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        failAt(r, path, QStringLiteral("invalid Base64 text"));
        return;
    }
    out = *decoded;
}

void Codec<QJsonObject>::decode(Reader &r, const Path &path, const Value &v, QJsonObject &out)
{
    if (!v.isObject()) {
        failAt(r, path, QStringLiteral("expected an object, got ") + detail::jsonTypeName(v));
        return;
    }
    out = v.toQJsonValue().toObject();
}

// QJsonDocument holds an object or an array at its top, so a bare number, text or null is an error
// here, although Document::parse takes it.
Result<QJsonDocument> parse(const QByteArray &bytes)
{
    auto document = Document::parse(bytes);
    if (!document)
        return document.error();
    const Value root = document->root();
    if (!root.isObject() && !root.isArray())
        return DecodeError {QString(), QStringLiteral("invalid JSON: expected an object or an array")};
    const QJsonValue value = root.toQJsonValue();
    return value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
}

// For callers that need no reason for a failure: the error is dropped and a null document
// returned.
QJsonDocument parseOrNull(QByteArrayView bytes)
{
    auto document = parse(bytes.toByteArray());
    return document ? *document : QJsonDocument();
}

// Whole seconds in UTC, so the text ends in "Z".
QString nowIso8601()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace jukora::json
