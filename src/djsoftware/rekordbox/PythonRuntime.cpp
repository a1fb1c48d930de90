/*
 * Turns a runtime location into a running interpreter. configure() checks the standard library on
 * disk, then loads libpython, then starts it with the existing module folders, and stops at the
 * first step that fails. Only a complete pass sets m_configured, so a failed one can be repeated.
 * addBundleScriptsToPath() works on a started interpreter, so it belongs after configure().
 */
#include "PythonRuntime.h"

#include "PythonInterpreter.h"
#include "platform/DataFolders.h"

#include <QDir>
#include <QFileInfo>

namespace jukora::djsoftware {

PythonRuntimeLocation PythonRuntimeLocation::standard()
{
    PythonRuntimeLocation location;
    const QString folder = platform::dataFolder(u"python");
    // Without the module moduleFolders stays empty; configure() does not treat that as an error.
    if (QFileInfo::exists(folder + QStringLiteral("/rekordbox_bridge/__init__.py")))
        location.moduleFolders << folder;
    return location;
}

QString PythonRuntimeError::description() const
{
    if (kind == Kind::embeddedRuntimeMissing)
        return detail.isEmpty() ? QStringLiteral("Embedded Python runtime not found")
                                : QStringLiteral("Embedded Python runtime not found: ") + detail;
    return detail;
}

PythonRuntime::PythonRuntime(PythonRuntimeLocation location)
    : m_location(std::move(location))
{
}

PythonRuntime &PythonRuntime::shared()
{
    static PythonRuntime runtime;
    return runtime;
}

QStringList PythonRuntime::searchPaths() const
{
    QStringList paths;
    for (const QString &folder : m_location.moduleFolders) {
        if (QFileInfo(folder).isDir())
            paths << QDir(folder).absolutePath();
    }
    return paths;
}

std::optional<PythonRuntimeError> PythonRuntime::configure()
{
    if (m_configured)
        return std::nullopt;
    // With the default home this is /usr/lib/python3.11. The encodings package is looked for
    // because CPython cannot initialise without it.
    const QString stdlib = m_location.home + QStringLiteral("/lib/python") + QLatin1String(PythonInterpreter::kVersion);
    if (!QFileInfo::exists(stdlib + QStringLiteral("/encodings/__init__.py")))
        return PythonRuntimeError {PythonRuntimeError::Kind::embeddedRuntimeMissing, stdlib};
    QString error;
    // A library that is absent, incomplete or of another version is reported as a missing runtime
    // too, with the loader's message as detail.
    if (!PythonInterpreter::load(m_location.library, &error))
        return PythonRuntimeError {PythonRuntimeError::Kind::embeddedRuntimeMissing, error};
    if (!PythonInterpreter::start({m_location.home, searchPaths()}, &error))
        return PythonRuntimeError {PythonRuntimeError::Kind::loadFailed, error};
    m_configured = true;
    return std::nullopt;
}

std::optional<QString> PythonRuntime::addBundleScriptsToPath()
{
    if (auto error = PythonInterpreter::addToSysPath(searchPaths()))
        return error->fullText();
    return std::nullopt;
}

} // namespace jukora::djsoftware
