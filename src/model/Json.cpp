#include "Json.h"

#include <QDateTime>
#include <QVarLengthArray>

namespace jukora::json {

namespace detail {

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// An exact integer, or nothing when the number has a fraction or is out of range.
std::optional<qint64> exactInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger() hands back its default for non-integral values, so two
    // different defaults tell an integer from a fraction without going through double.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

} // namespace detail

std::optional<qint64> exactInteger(const QJsonValue &v)
{
    return detail::exactInteger(v);
}

Reader::Reader(const QJsonObject &object, QString path)
    : Reader(object, std::move(path), std::make_shared<detail::State>())
{
}

Reader::Reader(const QJsonObject &object, const Path &path, std::shared_ptr<detail::State> state)
    : m_object(object)
    , m_path(path)
    , m_state(std::move(state))
{
}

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
            text += p.m_key;
        }
    }
    return text;
}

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
    if (!state->error)
        state->error = DecodeError {path.toString(), message};
}

bool Reader::has(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    return !v.isUndefined() && !v.isNull();
}

bool Reader::boolThenInt(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    if (v.isBool())
        return v.toBool();
    if (const auto i = detail::exactInteger(v))
        return *i != 0;
    return false;
}

bool Reader::intThenBool(QStringView key) const
{
    const QJsonValue v = m_object.value(key);
    if (const auto i = detail::exactInteger(v))
        return *i != 0;
    if (v.isBool())
        return v.toBool();
    return false;
}

void Codec<QString>::decode(Reader &r, const Path &path, const QJsonValue &v, QString &out)
{
    if (!v.isString()) {
        failAt(r, path, QStringLiteral("expected a string, got ") + detail::jsonTypeName(v));
        return;
    }
    out = v.toString();
}

void Codec<bool>::decode(Reader &r, const Path &path, const QJsonValue &v, bool &out)
{
    if (!v.isBool()) {
        failAt(r, path, QStringLiteral("expected a boolean, got ") + detail::jsonTypeName(v));
        return;
    }
    out = v.toBool();
}

void Codec<qint64>::decode(Reader &r, const Path &path, const QJsonValue &v, qint64 &out)
{
    const auto integer = detail::exactInteger(v);
    if (!integer) {
        failAt(r, path,
               v.isDouble() ? QStringLiteral("expected an integer, got a fraction")
                            : QStringLiteral("expected an integer, got ") + detail::jsonTypeName(v));
        return;
    }
    out = *integer;
}

void Codec<double>::decode(Reader &r, const Path &path, const QJsonValue &v, double &out)
{
    if (!v.isDouble()) {
        failAt(r, path, QStringLiteral("expected a number, got ") + detail::jsonTypeName(v));
        return;
    }
    out = v.toDouble();
}

void Codec<QByteArray>::decode(Reader &r, const Path &path, const QJsonValue &v, QByteArray &out)
{
    if (!v.isString()) {
        failAt(r, path, QStringLiteral("expected Base64 text, got ") + detail::jsonTypeName(v));
        return;
    }
    const QByteArray text = v.toString().toLatin1();
    if (text.size() % 4 != 0) {
        failAt(r, path, QStringLiteral("invalid Base64 text"));
        return;
    }
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        failAt(r, path, QStringLiteral("invalid Base64 text"));
        return;
    }
    out = *decoded;
}

void Codec<QJsonObject>::decode(Reader &r, const Path &path, const QJsonValue &v, QJsonObject &out)
{
    if (!v.isObject()) {
        failAt(r, path, QStringLiteral("expected an object, got ") + detail::jsonTypeName(v));
        return;
    }
    out = v.toObject();
}

Result<QJsonDocument> parse(const QByteArray &bytes)
{
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return DecodeError {QString(), QStringLiteral("invalid JSON: ") + error.errorString()};
    if (document.isNull())
        return DecodeError {QString(), QStringLiteral("invalid JSON")};
    return document;
}

QString nowIso8601()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace jukora::json
