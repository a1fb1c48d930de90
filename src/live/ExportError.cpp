/*
 * Turns the result of an export into text for the DJ: one function words the refusal or failure,
 * the other names the requests left out.
 */
#include "ExportError.h"

#include "model/LocalizedString.h"

#include <QStringList>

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
    // With ExportError ruled out, DJSoftwareError is the one alternative left.
    return std::get<DJSoftwareError>(failure).description;
}

QString describeLeftOut(const ExportOutcome &outcome)
{
    if (outcome.notInLibrary.isEmpty())
        return QString();
    QStringList names;
    for (const MusicRequest &request : outcome.notInLibrary)
        names.append(request.artist.isEmpty() ? request.title : request.artist + QStringLiteral(" – ") + request.title);
    // With 3 exported and 2 left out, the numbers are 3 and 5. The names go in last, so a "%1" in
    // a title is not taken for a placeholder.
    return localizedString(QStringLiteral("export_left_out"))
        .arg(outcome.exported.size())
        .arg(outcome.exported.size() + outcome.notInLibrary.size())
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace jukora::live
