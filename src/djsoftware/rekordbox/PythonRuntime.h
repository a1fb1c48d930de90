#pragma once

// Prepares the process for the embedded interpreter: finds Debian's Python
// 3.11 runtime, loads libpython and starts the interpreter with the module
// folder of the rekordbox_bridge module on its search path. Run once, on the
// rekordbox service's Python thread, before the first call into Python.

#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::djsoftware {

// Where the runtime and our module are.
struct PythonRuntimeLocation {
    QString library = QStringLiteral("libpython3.11.so.1.0"); // a path or a name the loader finds
    QString home = QStringLiteral("/usr");                    // the prefix holding lib/python3.11
    QStringList moduleFolders;                                // folders holding rekordbox_bridge/

    // Debian's runtime and the module folder of the program (installed beside
    // it, or the source tree's for a program of the build tree: platform/DataFolders.h).
    static PythonRuntimeLocation standard();
};

struct PythonRuntimeError {
    enum class Kind {
        embeddedRuntimeMissing, // "Embedded Python runtime not found"
        loadFailed,             // the loader's or the interpreter's message in detail
    };
    Kind kind = Kind::embeddedRuntimeMissing;
    QString detail;
    QString description() const;
};

class PythonRuntime {
public:
    explicit PythonRuntime(PythonRuntimeLocation location = PythonRuntimeLocation::standard());

    // The one runtime of the process.
    static PythonRuntime &shared();

    bool isConfigured() const { return m_configured; }
    const PythonRuntimeLocation &location() const { return m_location; }

    // Checks the runtime's files, loads libpython and starts the interpreter;
    // does nothing once it has succeeded. A failure changes nothing and may be
    // retried.
    std::optional<PythonRuntimeError> configure();
    // The module folders that exist, in order.
    QStringList searchPaths() const;
    // Puts every folder of searchPaths() on sys.path that is not there yet
    // (each one in front).
    std::optional<QString> addBundleScriptsToPath();

private:
    PythonRuntimeLocation m_location;
    bool m_configured = false;
};

} // namespace jukora::djsoftware
