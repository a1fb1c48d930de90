#pragma once

#include "model/Json.h"

namespace jukora::test {

// "ok" when the JSON decodes as T, otherwise the path of the first failure;
// lets a table of cases name where each bad input must fail.
template <typename T>
QString decodeOutcome(const QByteArray &json)
{
    const auto result = json::decode<T>(json);
    return result.ok() ? QStringLiteral("ok") : result.error().path;
}

} // namespace jukora::test
