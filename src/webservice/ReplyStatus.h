#pragma once

#include "webservice/ApiResult.h"

#include <QByteArray>

namespace jukora::webservice::detail {

// A reply whose body is not needed once the status has passed.
inline ApiStatus discardBody(const ApiResult<QByteArray> &reply)
{
    if (!reply)
        return reply.failure();
    return Done {};
}

} // namespace jukora::webservice::detail
