#include "ExportError.h"

#include "model/LocalizedString.h"

namespace jukora::live {

QString ExportError::description() const
{
    switch (m_kind) {
    case Kind::djSoftwareRunning:
        return localizedString(QStringLiteral("export_error_dj_software_running")).arg(m_programName);
    case Kind::noRequests:
        return localizedString(QStringLiteral("export_error_no_requests"));
    }
    return QString();
}

QString describe(const ExportFailure &failure)
{
    if (const auto *error = std::get_if<ExportError>(&failure))
        return error->description();
    return std::get<DJSoftwareError>(failure).description;
}

} // namespace jukora::live
