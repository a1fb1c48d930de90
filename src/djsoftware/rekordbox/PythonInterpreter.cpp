// Python.h must come first (it sets feature macros, and Qt's "slots" macro
// would break its type slots); this file is compiled outside the unity batches.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "djsoftware/rekordbox/PythonInterpreter.h"
#include "djsoftware/rekordbox/RekordboxErrors.h"

#include <QMutex>

#include <dlfcn.h>

namespace jukora::djsoftware {

// Only the header's types and struct layouts are used; every function is
// looked up in the loaded library, so nothing links against libpython.
namespace {

// Holds the libpython entry points, each typed by decltype from the header's declaration, so
// naming one here makes no link reference. handle is the mark of a complete table: load() copies a
// whole Api into api() only after every symbol and the version have passed, and the other
// functions call through these pointers without testing them. They therefore may run only after
// load() has answered true, and those working with Python objects only after start().
struct Api {
    void *handle = nullptr;
    bool started = false;

    decltype(&::Py_GetVersion) getVersion = nullptr;
    decltype(&::Py_IsInitialized) isInitialized = nullptr;
    decltype(&::PyConfig_InitIsolatedConfig) configInitIsolated = nullptr;
    decltype(&::PyConfig_SetString) configSetString = nullptr;
    decltype(&::PyConfig_Clear) configClear = nullptr;
    decltype(&::PyStatus_Exception) statusException = nullptr;
    decltype(&::Py_InitializeFromConfig) initializeFromConfig = nullptr;
    decltype(&::Py_IncRef) incRef = nullptr;
    decltype(&::Py_DecRef) decRef = nullptr;
    decltype(&::PyImport_ImportModule) importModule = nullptr;
    decltype(&::PyObject_GetAttrString) getAttr = nullptr;
    decltype(&::PyObject_CallObject) callObject = nullptr;
    decltype(&::PyObject_Str) str = nullptr;
    decltype(&::PyObject_IsInstance) isInstance = nullptr;
    decltype(&::PyObject_RichCompareBool) richCompareBool = nullptr;
    decltype(&::PyTuple_New) tupleNew = nullptr;
    decltype(&::PyTuple_SetItem) tupleSetItem = nullptr;
    decltype(&::PyUnicode_FromStringAndSize) unicodeFromUtf8 = nullptr;
    decltype(&::PyUnicode_AsUTF8AndSize) unicodeAsUtf8 = nullptr;
    decltype(&::PyUnicode_Join) unicodeJoin = nullptr;
    decltype(&::PyLong_FromLongLong) longFromLongLong = nullptr;
    decltype(&::PyList_Size) listSize = nullptr;
    decltype(&::PyList_GetItem) listGetItem = nullptr;
    decltype(&::PyList_Insert) listInsert = nullptr;
    decltype(&::PySys_GetObject) sysGetObject = nullptr;
    decltype(&::PyErr_Occurred) errOccurred = nullptr;
    decltype(&::PyErr_Fetch) errFetch = nullptr;
    decltype(&::PyErr_NormalizeException) errNormalize = nullptr;
    decltype(&::PyErr_Clear) errClear = nullptr;
    PyObject *unicodeType = nullptr;
};

// One table for the process, created on first use. Ref's destructor also reaches it, so releasing
// an object needs the table to be filled.
Api &api()
{
    static Api a;
    return a;
}

// Taken by load() and isLoaded() only. It is not recursive, so load() must not call isLoaded()
// while it holds the lock.
QMutex &loadMutex()
{
    static QMutex m;
    return m;
}

// Looks up one symbol and casts it to the type of the field it fills. A name that is not found is
// added to missing and the caller goes on, so a single error message can list all of them. For
// PyUnicode_Type the address is that of a data object, not of a function, which is why that field
// is a PyObject pointer.
template <typename F>
bool resolve(void *handle, const char *name, F &out, QStringList &missing)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    if (!out)
        missing << QString::fromLatin1(name);
    return out != nullptr;
}

// An owned reference, released at the end of its scope.
class Ref {
public:
    Ref() = default;
    // Takes over a new reference. A borrowed one, such as the results of sysGetObject and
    // listGetItem below, must not be passed in, since the destructor would release a count this
    // code never owned.
    explicit Ref(PyObject *object) : m_object(object) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref()
    {
        if (m_object)
            api().decRef(m_object);
    }
    PyObject *get() const { return m_object; }
    // Hands the reference to the caller, who must release it from then on; the destructor then
    // finds null and does nothing.
    PyObject *release()
    {
        PyObject *o = m_object;
        m_object = nullptr;
        return o;
    }
    explicit operator bool() const { return m_object != nullptr; }

private:
    PyObject *m_object = nullptr;
};

// Gives str(object) as text, and an empty text for null. It is used while errors are being
// reported, so it must not leave an exception of its own behind: a failing __str__ or a text with
// no UTF-8 form is cleared and shown as a placeholder.
QString textOf(PyObject *object)
{
    if (!object)
        return {};
    Ref s(api().str(object));
    if (!s) {
        api().errClear();
        return QStringLiteral("<unprintable>");
    }
    Py_ssize_t size = 0;
    // The buffer belongs to the string held by s, so it is copied into the QString before s goes
    // out of scope.
    const char *data = api().unicodeAsUtf8(s.get(), &size);
    if (!data) {
        api().errClear();
        return QStringLiteral("<unprintable>");
    }
    return QString::fromUtf8(data, size);
}

// Takes the pending exception out of the interpreter.
PythonError fetchError()
{
    // errFetch hands over three owned references and clears the interpreter's error state, so the
    // Python calls below start without a pending exception. With nothing pending all three are
    // null and the result is an empty PythonError.
    const Api &a = api();
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    a.errFetch(&type, &value, &traceback);
    a.errNormalize(&type, &value, &traceback);
    // The references are wrapped only now because normalising may replace the pointers; wrapping
    // them earlier would release the old objects twice and leak the new ones.
    Ref t(type), v(value), tb(traceback);
    PythonError error;
    if (type) {
        // The bare class name is wanted, "KeyError" rather than "<class 'KeyError'>", which str()
        // of the type gives and which serves only as the fallback.
        Ref name(a.getAttr(type, "__name__"));
        error.type = name ? textOf(name.get()) : textOf(type);
        if (!name)
            a.errClear();
    }
    error.message = textOf(value);
    // The exception is recognised by its class name alone, so no import of the module that defines
    // it is needed. An attribute that is absent leaves its field empty, and the AttributeError
    // raised by the lookup is cleared before the next call.
    if (value && error.type == QLatin1String("RekordboxError")) {
        for (auto [attribute, target] : {std::pair {"code", &error.code}, std::pair {"detail", &error.detail}}) {
            Ref text(a.getAttr(value, attribute));
            if (text)
                *target = textOf(text.get());
            else
                a.errClear();
        }
    }
    // Runs traceback.format_exception(type, value, traceback), which returns a list of strings,
    // and joins them on an empty string. Each step is skipped when an earlier one gave null, so a
    // failure here costs only the traceback text and never the error being reported.
    if (traceback) {
        Ref module(a.importModule("traceback"));
        Ref format(module ? a.getAttr(module.get(), "format_exception") : nullptr);
        Ref args(a.tupleNew(3));
        if (format && args && type && value) {
            PyObject *items[] = {type, value, traceback};
            for (int i = 0; i < 3; ++i) { // all three are set once normalised
                // tupleSetItem steals a reference, while t, v and tb still release theirs at the
                // end of the function. The extra count keeps both owners valid.
                a.incRef(items[i]);
                a.tupleSetItem(args.get(), i, items[i]);
            }
            Ref lines(a.callObject(format.get(), args.get()));
            Ref empty(a.unicodeFromUtf8("", 0));
            Ref joined(lines && empty ? a.unicodeJoin(empty.get(), lines.get()) : nullptr);
            if (joined)
                error.traceback = textOf(joined.get()).trimmed();
        }
        // Whatever failed while formatting is dropped here; left pending, it would surface in the
        // next unrelated Python call.
        if (a.errOccurred())
            a.errClear();
    }
    return error;
}

// Returns a new reference, or null with a Python exception pending. The byte count is passed
// along, so a text holding a zero character is not cut there.
PyObject *toPython(const PythonArgument &argument)
{
    if (const auto *text = std::get_if<QString>(&argument)) {
        const QByteArray utf8 = text->toUtf8();
        return api().unicodeFromUtf8(utf8.constData(), utf8.size());
    }
    return api().longFromLongLong(std::get<qint64>(argument));
}

} // namespace

// Picks one of three forms. A RekordboxError with a code goes through rekordboxErrorText, one
// without a code shows its message alone, and anything else reads like "KeyError: 'id'", or just
// "KeyError" when the message is empty.
QString PythonError::description() const
{
    if (type == QLatin1String("RekordboxError") && !code.isEmpty())
        return rekordboxErrorText(code, detail);
    if (type == QLatin1String("RekordboxError") && !message.isEmpty())
        return message;
    return message.isEmpty() ? type : type + QStringLiteral(": ") + message;
}

// Unlike description(), this keeps the Python class name and message even for a RekordboxError
// with a code, and puts the traceback on the lines below.
QString PythonError::fullText() const
{
    QString text = type + QStringLiteral(": ") + message;
    if (!traceback.isEmpty())
        text += QLatin1Char('\n') + traceback;
    return text;
}

namespace PythonInterpreter {

// Once a library has been loaded it stays for the life of the process, and later calls answer true
// without looking at the name they are given. error is written only on failure and must not be
// null.
bool load(const QString &library, QString *error)
{
    QMutexLocker lock(&loadMutex());
    Api &a = api();
    if (a.handle)
        return true;
    // An interpreter already linked into the process is used as it is.
    void *handle = dlsym(RTLD_DEFAULT, "Py_InitializeFromConfig") ? RTLD_DEFAULT : nullptr;
    if (!handle) {
        // Global symbols: the standard library's extension modules resolve
        // the interpreter's functions from the process.
        handle = dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            *error = QString::fromLocal8Bit(dlerror());
            return false;
        }
    }
    // The symbols go into a local table first, so a library that turns out unusable leaves the
    // shared one empty and load() can be tried again with another name.
    Api loaded;
    QStringList missing;
    resolve(handle, "Py_GetVersion", loaded.getVersion, missing);
    resolve(handle, "Py_IsInitialized", loaded.isInitialized, missing);
    resolve(handle, "PyConfig_InitIsolatedConfig", loaded.configInitIsolated, missing);
    resolve(handle, "PyConfig_SetString", loaded.configSetString, missing);
    resolve(handle, "PyConfig_Clear", loaded.configClear, missing);
    resolve(handle, "PyStatus_Exception", loaded.statusException, missing);
    resolve(handle, "Py_InitializeFromConfig", loaded.initializeFromConfig, missing);
    resolve(handle, "Py_IncRef", loaded.incRef, missing);
    resolve(handle, "Py_DecRef", loaded.decRef, missing);
    resolve(handle, "PyImport_ImportModule", loaded.importModule, missing);
    resolve(handle, "PyObject_GetAttrString", loaded.getAttr, missing);
    resolve(handle, "PyObject_CallObject", loaded.callObject, missing);
    resolve(handle, "PyObject_Str", loaded.str, missing);
    resolve(handle, "PyObject_IsInstance", loaded.isInstance, missing);
    resolve(handle, "PyObject_RichCompareBool", loaded.richCompareBool, missing);
    resolve(handle, "PyTuple_New", loaded.tupleNew, missing);
    resolve(handle, "PyTuple_SetItem", loaded.tupleSetItem, missing);
    resolve(handle, "PyUnicode_FromStringAndSize", loaded.unicodeFromUtf8, missing);
    resolve(handle, "PyUnicode_AsUTF8AndSize", loaded.unicodeAsUtf8, missing);
    resolve(handle, "PyUnicode_Join", loaded.unicodeJoin, missing);
    resolve(handle, "PyLong_FromLongLong", loaded.longFromLongLong, missing);
    resolve(handle, "PyList_Size", loaded.listSize, missing);
    resolve(handle, "PyList_GetItem", loaded.listGetItem, missing);
    resolve(handle, "PyList_Insert", loaded.listInsert, missing);
    resolve(handle, "PySys_GetObject", loaded.sysGetObject, missing);
    resolve(handle, "PyErr_Occurred", loaded.errOccurred, missing);
    resolve(handle, "PyErr_Fetch", loaded.errFetch, missing);
    resolve(handle, "PyErr_NormalizeException", loaded.errNormalize, missing);
    resolve(handle, "PyErr_Clear", loaded.errClear, missing);
    resolve(handle, "PyUnicode_Type", loaded.unicodeType, missing);
    // A null pointer in the table would crash at its first use, perhaps much later, so one absent
    // symbol rejects the whole library.
    if (!missing.isEmpty()) {
        *error = QStringLiteral("libpython lacks ") + missing.join(QStringLiteral(", "));
        if (handle != RTLD_DEFAULT)
            dlclose(handle);
        return false;
    }
    const QString version = QString::fromUtf8(loaded.getVersion());
    // PyConfig is filled in directly by start(), and its layout may differ between minor versions,
    // so the library must match the header this was built with. The added dot makes the match
    // exact: "3.11.2 (main, ...)" passes, "3.12.1 (main, ...)" does not and is reported as
    // "3.12.1". Py_GetVersion may be called before the interpreter is initialised.
    if (!version.startsWith(QLatin1String(kVersion) + QLatin1Char('.'))) {
        *error = QStringLiteral("libpython is version %1, not %2").arg(version.section(QLatin1Char(' '), 0, 0),
                                                                       QLatin1String(kVersion));
        if (handle != RTLD_DEFAULT)
            dlclose(handle);
        return false;
    }
    loaded.handle = handle;
    a = loaded;
    return true;
}

bool isLoaded()
{
    QMutexLocker lock(&loadMutex());
    return api().handle != nullptr;
}

// Needs a successful load() first. After a failure started stays false, so a later call goes
// through the whole configuration again; after a success further calls return at once and ignore
// their options.
bool start(const PythonStartOptions &options, QString *error)
{
    Api &a = api();
    if (a.started)
        return true;
    if (!a.handle) {
        *error = QStringLiteral("libpython is not loaded");
        return false;
    }
    // The options are not applied in this case, because home and the search path are settled at
    // initialisation. Module folders can then still be added with addToSysPath().
    if (a.isInitialized()) { // started by whoever linked it into the process
        a.started = true;
        return true;
    }
    PyConfig config;
    // This fills in every field, so it has to come before the assignments below, which it would
    // otherwise overwrite.
    a.configInitIsolated(&config);
    config.user_site_directory = 0;
    config.write_bytecode = 0;
    config.buffered_stdio = 0;
    config.install_signal_handlers = 0;
    const std::wstring home = options.home.toStdWString();
    const std::wstring path = options.modulePaths.join(QLatin1Char(':')).toStdWString();
    // Each step runs only while status holds no exception, so the first failure is the one still
    // in status when it is reported below. An empty module path is not set at all.
    PyStatus status = a.configSetString(&config, &config.home, home.c_str());
    if (!a.statusException(status) && !path.empty())
        status = a.configSetString(&config, &config.pythonpath_env, path.c_str());
    if (!a.statusException(status))
        status = a.initializeFromConfig(&config);
    // Frees the strings the configuration owns, on success and on failure alike. PyStatus is a
    // separate value and is still read afterwards.
    a.configClear(&config);
    if (a.statusException(status)) {
        *error = QString::fromUtf8(status.err_msg ? status.err_msg : "initialisation failed");
        if (status.func)
            *error = QString::fromUtf8(status.func) + QStringLiteral(": ") + *error;
        return false;
    }
    a.started = true;
    return true;
}

bool isStarted()
{
    return api().started;
}

// Imports the module, looks up the function, builds the argument tuple and calls it. Any step that
// gives null has left an exception pending, which fetchError() takes out and returns, so the
// interpreter is ready for the next call either way.
std::variant<PythonText, PythonError> call(const QString &module, const QString &function,
                                           const QList<PythonArgument> &arguments)
{
    const Api &a = api();
    Ref mod(a.importModule(module.toUtf8().constData()));
    if (!mod)
        return fetchError();
    Ref fn(a.getAttr(mod.get(), function.toUtf8().constData()));
    if (!fn)
        return fetchError();
    Ref args(a.tupleNew(arguments.size()));
    if (!args)
        return fetchError();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        PyObject *item = toPython(arguments.at(i));
        // Returning with the tuple half filled is fine: its empty slots are null and are passed
        // over when args releases it.
        if (!item)
            return fetchError();
        a.tupleSetItem(args.get(), i, item); // steals the reference
    }
    Ref result(a.callObject(fn.get(), args.get()));
    if (!result)
        return fetchError();
    // Subclasses of str count as text too. A negative answer means that the check itself raised.
    const int isText = a.isInstance(result.get(), a.unicodeType);
    if (isText < 0)
        return fetchError();
    // A result such as None is not an error. It gives a PythonText without bytes, which differs
    // from an empty string, whose utf8 is set and has length zero.
    if (isText == 0)
        return PythonText {};
    Py_ssize_t size = 0;
    const char *data = a.unicodeAsUtf8(result.get(), &size);
    if (!data) // e.g. a lone surrogate
        return fetchError();
    // QByteArray copies the bytes, which belong to result and go with it on return.
    return PythonText {QByteArray(data, size)};
}

std::variant<QStringList, PythonError> sysPath()
{
    const Api &a = api();
    PyObject *path = a.sysGetObject("path"); // borrowed
    // PySys_GetObject gives null without raising, so there is no exception to fetch and the error
    // is put together by hand.
    if (!path)
        return PythonError {QStringLiteral("RuntimeError"), QStringLiteral("sys.path is missing"), {}, {}, {}};
    QStringList out;
    const Py_ssize_t n = a.listSize(path);
    // A negative size means that sys.path has been replaced by something that is not a list.
    if (n < 0)
        return fetchError();
    for (Py_ssize_t i = 0; i < n; ++i)
        out << textOf(a.listGetItem(path, i));
    return out;
}

// Each new path goes to position 0, so the last one given ends up first: adding A and B to [X]
// gives [B, A, X]. Paths already there keep their place. After an error the paths inserted before
// it stay.
std::optional<PythonError> addToSysPath(const QStringList &paths)
{
    const Api &a = api();
    PyObject *path = a.sysGetObject("path"); // borrowed
    if (!path)
        return PythonError {QStringLiteral("RuntimeError"), QStringLiteral("sys.path is missing"), {}, {}, {}};
    for (const QString &p : paths) {
        const QByteArray utf8 = p.toUtf8();
        Ref item(a.unicodeFromUtf8(utf8.constData(), utf8.size()));
        if (!item)
            return fetchError();
        bool present = false;
        // The length is read again for every path, as an earlier insertion has made the list
        // longer. This also means that a path given twice is inserted once.
        const Py_ssize_t n = a.listSize(path);
        for (Py_ssize_t i = 0; i < n && !present; ++i) {
            // The comparison is plain text equality, so "/a" and "/a/" count as different entries.
            const int equal = a.richCompareBool(a.listGetItem(path, i), item.get(), Py_EQ);
            if (equal < 0)
                return fetchError();
            present = equal == 1;
        }
        // The list takes its own reference to the item, so item can still release the one it
        // holds.
        if (!present && a.listInsert(path, 0, item.get()) < 0)
            return fetchError();
    }
    return std::nullopt;
}

} // namespace PythonInterpreter

} // namespace jukora::djsoftware
