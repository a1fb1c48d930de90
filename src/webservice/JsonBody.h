#pragma once

#include "webservice/ApiResult.h"

#include "model/Json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

namespace jukora::webservice {

// Compact JSON bytes of a request body. JSON has no NaN or infinity, and Qt
// would quietly write them as null; such a body is refused instead, before
// anything is sent.
ApiResult<QByteArray> jsonBody(const QJsonObject &object);
ApiResult<QByteArray> jsonBody(const QJsonArray &array);

template <typename T>
    requires json::EncodableRecord<T>
ApiResult<QByteArray> jsonBody(const T &record)
{
    return jsonBody(record.toJson());
}

// Decodes a whole reply as R; a reply that does not decode fails with the
// decoder's error.
template <typename R>
ApiResult<R> decodeReply(const QByteArray &bytes)
{
    json::Result<R> decoded = json::decode<R>(bytes);
    if (!decoded)
        return decoded.error();
    return std::move(*decoded);
}

} // namespace jukora::webservice
