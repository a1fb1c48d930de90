#pragma once

// The embedded CPython interpreter, reached through libpython loaded at run
// time (so that a machine without the runtime still starts the application
// and reports the missing runtime). One interpreter per process; after
// `start`, every function here must be called on the thread that started it,
// which keeps the interpreter's lock for good (RekordboxService owns that
// thread).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace jukora::djsoftware {

// A positional argument of a Python call: a text or a whole number.
using PythonArgument = std::variant<QString, qint64>;

// A Python exception caught at the boundary.
struct PythonError {
    QString type;      // the exception's class name, e.g. "KeyError"
    QString message;   // str() of the exception
    QString traceback; // the formatted traceback, when there is one
    // The module's own RekordboxError: its "code" and "detail" attributes.
    QString code;
    QString detail;
    // The text shown to the DJ: the code's text in the interface language for
    // the module's own RekordboxError, else "<type>: <message>".
    QString description() const;
    // Everything, for the log.
    QString fullText() const;
};

// What a function answered: the UTF-8 bytes of a string result, or nothing
// when the result was not a string.
struct PythonText {
    std::optional<QByteArray> utf8;
};

struct PythonStartOptions {
    QString home;            // the runtime's prefix (stdlib in <home>/lib/python3.11)
    QStringList modulePaths; // put in front of the module search path
};

namespace PythonInterpreter {

// The major.minor version the embedding code was built for.
inline constexpr auto kVersion = "3.11";

// Loads the library (a file path or a shared-object name found by the
// loader). Uses an interpreter already in the process when there is one.
// false with the loader's message when it cannot be loaded or is not kVersion.
bool load(const QString &library, QString *error);
bool isLoaded();
// Starts the interpreter with an isolated configuration (the process
// environment is not read, no signal handlers, no user site folder, no
// bytecode files, unbuffered output).
bool start(const PythonStartOptions &options, QString *error);
bool isStarted();

// Calls module.function(*arguments) and reads the result.
std::variant<PythonText, PythonError> call(const QString &module, const QString &function,
                                           const QList<PythonArgument> &arguments);
// The elements of sys.path as texts.
std::variant<QStringList, PythonError> sysPath();
// Inserts each path that sys.path does not hold yet at its front.
std::optional<PythonError> addToSysPath(const QStringList &paths);

} // namespace PythonInterpreter

} // namespace jukora::djsoftware
