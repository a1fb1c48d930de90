#include "ApiResult.h"

namespace jukora::webservice {

QString ApiFailure::description() const
{
    if (const APIError *error = apiError())
        return error->description();
    if (const json::DecodeError *error = decodeError())
        return QStringLiteral("The server's reply could not be read (%1)").arg(error->describe());
    if (const TransportError *error = transportError())
        return error->message;
    if (const EncodeError *error = encodeError())
        return QStringLiteral("The request could not be encoded (%1)").arg(error->message);
    return APIError::unknownError().description();
}

} // namespace jukora::webservice
