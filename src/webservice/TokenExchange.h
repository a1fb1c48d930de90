#pragma once

#include "webservice/ApiResult.h"

namespace jukora::webservice {

// Whether a failed exchange of the refresh token was the service's verdict on
// it (defined in APIClient.cpp). A lost connection or a fault of the service
// (5xx) says nothing about the token: the DJ is still signed in.
bool tokenExchangeRefused(const ApiFailure &failure);

} // namespace jukora::webservice
