/*
 * Turns a request body into one JSON object and hands out its members by key, type-checked.
 * parse() checks the raw bytes first, then lets Qt parse them. The readers of required keys fetch
 * through require(). The optional ones ask has() first, so an absent or null key gives nullopt
 * while a present value of the wrong type still throws. Refusals leave through fail() as HttpError
 * 400 with the code invalid_input.
 */
#include "JsonInput.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// Takes both cases; -1 makes escapedUnit() treat the text as no escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of a four-digit backslash-u escape starting at i, or -1.
int escapedUnit(const QByteArray &text, qsizetype i)
{
    // Six bytes are needed: backslash, u and four digits. The size is tested first because
    // hasLoneSurrogate() may pass an i at or past the end when it looks for a second half.
    if (i + 6 > text.size() || text.at(i) != '\\' || text.at(i + 1) != 'u')
        return -1;
    int unit = 0;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const int digit = hexValue(text.at(k));
        if (digit < 0)
            return -1;
        // For D83D the unit grows 13, 216, 3459, 55357, which is 0xD83D.
        unit = unit * 16 + digit;
    }
    return unit;
}

// A surrogate escape must be half of a pair; the JSON reader would
// otherwise store a changed text (it swallows what follows a lone half).
bool hasLoneSurrogate(const QByteArray &text)
{
    qsizetype i = 0;
    while ((i = text.indexOf('\\', i)) >= 0) {
        const int unit = escapedUnit(text, i);
        if (unit < 0) {
            i += 2; // another escape, e.g. "\\" or "\n"
            continue;
        }
        // A low half met here has no high half before it, since a whole pair is skipped in one
        // step below.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return true;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapedUnit(text, i + 6);
            if (low < 0xDC00 || low > 0xDFFF)
                return true;
            i += 12;
            continue;
        }
        i += 6;
    }
    return false;
}

} // namespace

JsonInput JsonInput::parse(const QByteArray &body, bool emptyIsObject)
{
    // A body of nothing but whitespace counts as empty.
    if (body.trimmed().isEmpty()) {
        if (emptyIsObject)
            return JsonInput(QJsonObject{});
        fail(QStringLiteral("request body must be a JSON object"));
    }
    if (!body.isValidUtf8())
        fail(QStringLiteral("request body is not valid UTF-8"));
    if (hasLoneSurrogate(body))
        fail(QStringLiteral("request body holds a lone UTF-16 surrogate escape"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("request body is not valid JSON: %1").arg(error.errorString()));
    // The parser also accepts an array at the top level.
    if (!doc.isObject())
        fail(QStringLiteral("request body must be a JSON object"));
    return JsonInput(doc.object());
}

void JsonInput::fail(const QString &message)
{
    // Callers rely on this never returning: integer() dereferences its optional right after the
    // check.
    throw HttpError(400, message, QStringLiteral("invalid_input"));
}

QJsonValue JsonInput::require(const QString &key) const
{
    // value() gives Undefined for an absent key. Null is refused the same way, in line with has().
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        fail(QStringLiteral("missing key \"%1\"").arg(key));
    return v;
}

std::optional<qint64> JsonInput::exactInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 3.0 passes, 3.5 does not. The range is tested before the cast, because casting a double that
    // does not fit qint64 is undefined.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

QString JsonInput::string(const QString &key, int maxLength) const
{
    const QJsonValue v = require(key);
    if (!v.isString())
        fail(QStringLiteral("\"%1\" must be a string").arg(key));
    const QString s = v.toString();
    // The size counts UTF-16 units, so an emoji outside the basic plane takes two.
    if (s.size() > maxLength)
        fail(QStringLiteral("\"%1\" is longer than %2 characters").arg(key).arg(maxLength));
    return s;
}

std::optional<QString> JsonInput::optionalString(const QString &key, int maxLength) const
{
    if (!has(key))
        return std::nullopt;
    return string(key, maxLength);
}

bool JsonInput::boolean(const QString &key) const
{
    const QJsonValue v = require(key);
    if (!v.isBool())
        fail(QStringLiteral("\"%1\" must be true or false").arg(key));
    return v.toBool();
}

std::optional<bool> JsonInput::optionalBoolean(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    return boolean(key);
}

qint64 JsonInput::integer(const QString &key, qint64 min, qint64 max) const
{
    const QJsonValue v = require(key);
    const auto n = exactInteger(v);
    if (!n)
        fail(QStringLiteral("\"%1\" must be a whole number").arg(key));
    // Both ends are allowed. With the default bounds the result also fits an int.
    if (*n < min || *n > max)
        fail(QStringLiteral("\"%1\" must be between %2 and %3").arg(key).arg(min).arg(max));
    return *n;
}

std::optional<qint64> JsonInput::optionalInteger(const QString &key, qint64 min, qint64 max) const
{
    if (!has(key))
        return std::nullopt;
    return integer(key, min, max);
}

std::optional<double> JsonInput::optionalNumber(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    // has() has already ruled out absent and null, so require() is not needed. Fractions are
    // accepted here, unlike in integer().
    const QJsonValue v = m_object.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(QStringLiteral("\"%1\" must be a number").arg(key));
    return v.toDouble();
}

QJsonArray JsonInput::array(const QString &key, int maxItems) const
{
    const QJsonValue v = require(key);
    if (!v.isArray())
        fail(QStringLiteral("\"%1\" must be an array").arg(key));
    const QJsonArray a = v.toArray();
    // Only the count is checked; the types of the items are left to the caller.
    if (a.size() > maxItems)
        fail(QStringLiteral("\"%1\" holds more than %2 items").arg(key).arg(maxItems));
    return a;
}

std::optional<QJsonArray> JsonInput::optionalArray(const QString &key, int maxItems) const
{
    if (!has(key))
        return std::nullopt;
    return array(key, maxItems);
}

QJsonObject JsonInput::objectValue(const QString &key) const
{
    const QJsonValue v = require(key);
    if (!v.isObject())
        fail(QStringLiteral("\"%1\" must be an object").arg(key));
    return v.toObject();
}

std::optional<QJsonObject> JsonInput::optionalObject(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    return objectValue(key);
}
