/*
 * Turns JSON objects and arrays into compact request bytes, after a recursive search for numbers
 * JSON cannot represent. The first one found stops the encoding, and its path goes into the error
 * text.
 */
#include "JsonBody.h"

#include <QJsonDocument>

#include <cmath>

namespace jukora::webservice {

namespace {

// The path of the first number JSON cannot carry, or nothing.
std::optional<QString> findNonFinite(const QJsonValue &value, const QString &path)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? std::nullopt : std::optional<QString>(path);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The path grows on the way down: a NaN in {"tracks":[{"bpm":NaN}]} is reported as
            // "tracks[0].bpm".
            if (auto found = findNonFinite(array.at(i), path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')))
                return found;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // At the top level the path is empty, so the key stands without a leading dot.
            const QString child = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
            if (auto found = findNonFinite(it.value(), child))
                return found;
        }
    }
    return std::nullopt;
}

EncodeError nonFiniteError(const QString &path)
{
    return EncodeError {QStringLiteral("%1: a number that JSON cannot carry (NaN or infinite)").arg(path)};
}

} // namespace

ApiResult<QByteArray> jsonBody(const QJsonObject &object)
{
    // Must precede toJson, which would write the bad number as null and leave no trace of it.
    if (auto path = findNonFinite(object, QString()))
        return nonFiniteError(*path);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ApiResult<QByteArray> jsonBody(const QJsonArray &array)
{
    if (auto path = findNonFinite(array, QString()))
        return nonFiniteError(*path);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace jukora::webservice
