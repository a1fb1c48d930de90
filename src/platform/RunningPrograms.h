#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace jukora::platform {

// Whether a program with one of the given names runs for any user. Looks at
// every process under the process folder (normally /proc): its short name
// ("comm") and the file name of its first command-line word, so that a
// Windows program started through a compatibility layer ("C:\...\rekordbox.exe")
// is found by "rekordbox.exe". Names compare without regard to case. Processes
// that vanish or cannot be read while the folder is scanned are skipped.
bool isProgramRunning(const QStringList &names, const QString &procFolder = QStringLiteral("/proc"));

// The check as the callers hold it, so that tests can hand in their own.
using RunningProgramCheck = std::function<bool(const QStringList &names)>;

// The check against the real process folder.
RunningProgramCheck systemRunningProgramCheck();

} // namespace jukora::platform
