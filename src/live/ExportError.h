#pragma once

#include "live/DJSoftwareManagerApi.h"

#include <QList>
#include <QString>

#include <optional>

#include <variant>

namespace jukora::live {

// Why the export of the confirmed requests was refused.
class ExportError {
public:
    enum class Kind {
        djSoftwareRunning, // the DJ program must be closed first
        noRequests,        // nothing is confirmed
    };

    static ExportError djSoftwareRunning(QString programName) { return ExportError(Kind::djSoftwareRunning, std::move(programName)); }
    static ExportError noRequests() { return ExportError(Kind::noRequests); }

    Kind kind() const { return m_kind; }
    // The DJ program of djSoftwareRunning; empty for noRequests.
    const QString &programName() const { return m_programName; }
    // The text for the DJ, in the chosen language.
    QString description() const;

    bool operator==(const ExportError &) const = default;

private:
    explicit ExportError(Kind kind, QString programName = {}) : m_kind(kind), m_programName(std::move(programName)) {}

    Kind m_kind = Kind::noRequests;
    QString m_programName;
};

// An export ends refused, or failed in the DJ software manager.
using ExportFailure = std::variant<ExportError, DJSoftwareError>;

QString describe(const ExportFailure &failure);

// What an export of the confirmed requests did: the refusal or failure, else
// the requests whose tracks went over (only these are remembered as
// exported) and those left out because their track is not in the library.
struct ExportOutcome {
    std::optional<ExportFailure> failure;
    QList<qint64> exported;
    QList<MusicRequest> notInLibrary;
    bool operator==(const ExportOutcome &) const = default;
};

// The line for the requests an export left out: how many of all went over,
// and the artist and title of each left out as not in the library. Empty
// when none was left out.
QString describeLeftOut(const ExportOutcome &outcome);

} // namespace jukora::live
