#pragma once

#include "HttpError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <limits>
#include <optional>

// Strict reading of a JSON request body. Every accessor checks the JSON
// type itself (QJsonValue's toX would coerce silently) and throws
// HttpError 400 naming the key on a missing key or a wrong type.
class JsonInput
{
public:
    explicit JsonInput(QJsonObject object)
        : m_object(std::move(object))
    {
    }

    // The body must be one JSON object; an empty body counts as {} only when allowed.
    static JsonInput parse(const QByteArray &body, bool emptyIsObject = false);

    const QJsonObject &object() const { return m_object; }
    bool has(const QString &key) const { return m_object.contains(key) && !m_object.value(key).isNull(); }

    QString string(const QString &key, int maxLength = 10'000) const;
    std::optional<QString> optionalString(const QString &key, int maxLength = 10'000) const;
    bool boolean(const QString &key) const;
    std::optional<bool> optionalBoolean(const QString &key) const;
    qint64 integer(const QString &key, qint64 min = 0, qint64 max = std::numeric_limits<int>::max()) const;
    std::optional<qint64> optionalInteger(const QString &key, qint64 min = 0,
                                          qint64 max = std::numeric_limits<int>::max()) const;
    std::optional<double> optionalNumber(const QString &key) const;
    QJsonArray array(const QString &key, int maxItems = 100'000) const;
    std::optional<QJsonArray> optionalArray(const QString &key, int maxItems = 100'000) const;
    QJsonObject objectValue(const QString &key) const;
    std::optional<QJsonObject> optionalObject(const QString &key) const;

    // Integers that travel as JSON numbers must be whole and fit.
    static std::optional<qint64> exactInteger(const QJsonValue &value);

    [[noreturn]] static void fail(const QString &message);

private:
    QJsonValue require(const QString &key) const;

    QJsonObject m_object;
};
