#pragma once

// The one gateway to the embedded Python runtime and, through the module
// rekordbox_bridge, to the DJ's rekordbox database. Every call into Python in
// the application runs on the service's one Python thread, one at a time and in
// the order submitted; callers await the result and never block.

#include "PythonInterpreter.h"
#include "PythonRuntime.h"

#include "djsoftware/DJSoftwareTypes.h"
#include "model/RekordboxTrack.h"
#include "platform/RunningPrograms.h"
#include "platform/SecretBackend.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <QCoroFuture>
#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace jukora::djsoftware {

// A failed Python call as the DJ reads it ("Python error: <description>"), in
// the interface language.
QString pythonErrorText(const QString &description);

class RekordboxServiceError {
public:
    enum class Kind {
        databaseAccessFailed, // detail: pythonErrorText(…) and the like
        pythonRuntimeMissing,
        databaseNotFound,
        decodingFailed, // the module's answer did not decode; detail: the decoder's text
    };

    static RekordboxServiceError databaseAccessFailed(QString detail) { return {Kind::databaseAccessFailed, std::move(detail)}; }
    static RekordboxServiceError pythonRuntimeMissing() { return {Kind::pythonRuntimeMissing, {}}; }
    static RekordboxServiceError decodingFailed(QString detail) { return {Kind::decodingFailed, std::move(detail)}; }

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    // The text shown to the DJ, in the interface language.
    QString description() const;

    bool operator==(const RekordboxServiceError &) const = default;

private:
    RekordboxServiceError(Kind kind, QString detail) : m_kind(kind), m_detail(std::move(detail)) {}
    Kind m_kind;
    QString m_detail;
};

// The answer of a service operation or its failure.
template <typename T>
using RekordboxResult = Outcome<T, RekordboxServiceError>;

// Handed to the work run on the Python thread: calls functions and keeps the
// first Python exception, after which the service reports the work as failed
// whatever it returns.
class PythonSession {
public:
    // module.function(*arguments); nothing after a Python exception.
    std::optional<PythonText> call(const QString &module, const QString &function,
                                   const QList<PythonArgument> &arguments);
    // A function of the rekordbox_bridge module.
    std::optional<PythonText> callBridge(const QString &function, const QList<PythonArgument> &arguments)
    {
        return call(QStringLiteral("rekordbox_bridge"), function, arguments);
    }
    const std::optional<PythonError> &error() const { return m_error; }

private:
    std::optional<PythonError> m_error;
};

class RekordboxService {
public:
    // The account under which the DJ's SQLCipher key is kept in the keychain.
    static constexpr auto kDatabaseKeyAccount = "rekordboxDatabaseKey";

    // The service of the process, created on first use.
    static RekordboxService &shared();

    RekordboxService(const RekordboxService &) = delete;
    RekordboxService &operator=(const RekordboxService &) = delete;
    ~RekordboxService();

    // Prepares the runtime once per process; after a failure the next call
    // tries again. Fails with pythonRuntimeMissing.
    QCoro::Task<RekordboxResult<DJDone>> ensureInitialized();

    // Runs the work on the Python thread (at once when already there). A
    // Python exception becomes databaseAccessFailed(pythonErrorText(…)) and
    // a log line with the whole exception.
    template <typename T>
    QCoro::Task<RekordboxResult<T>> safePythonCall(std::function<RekordboxResult<T>(PythonSession &)> body);

    QCoro::Task<RekordboxResult<QList<RekordboxPlaylist>>> listPlaylists(QString dbLocation, QString appSupportPath);
    // "__ALL__" asks for the whole collection.
    QCoro::Task<RekordboxResult<QList<RekordboxTrack>>> listTracks(QString dbLocation, QString appSupportPath,
                                                                   QString playlistId);
    QCoro::Task<RekordboxResult<std::optional<RekordboxNowPlaying>>> getNowPlaying(QString dbLocation,
                                                                                    QString appSupportPath);
    QCoro::Task<RekordboxResult<RekordboxAccessValidation>> validateAccess(QString dbLocation, QString appSupportPath);
    // validateAccess with `key` instead of the key the module keeps (which
    // stays); wrongKey when the key does not open the database.
    QCoro::Task<RekordboxResult<RekordboxAccessValidation>> checkDatabaseKey(QString dbLocation, QString key);
    // Hands the module a new key at once (the DJ saved it); "" forgets it.
    // Prepares the runtime first when needed, without asking the keychain;
    // a keychain read still under way no longer hands its answer over.
    QCoro::Task<RekordboxResult<DJDone>> setDatabaseKey(QString key);

    // The first existing one of platform::rekordboxDatabaseCandidates (the
    // Wine prefixes, then the Mac layout under the home folder).
    static std::optional<QString> findMasterDatabase();
    // The first readable one of platform::rekordboxAppSupportCandidates.
    static std::optional<QString> findAppSupportPath();
    static bool isRekordboxRunning(const platform::RunningProgramCheck &check = platform::systemRunningProgramCheck());

    // Where the DJ's SQLCipher key comes from (the keychain, awaited on the
    // calling thread without blocking it) before the runtime is prepared and
    // handed to the module, never logged. Every call that comes before the
    // key waits for it (none reaches the module without it), and all of them
    // share one read: a keychain waiting for its unlock prompt is asked once.
    // A key handed over meanwhile (setDatabaseKey) stays. forgetDatabaseKey()
    // makes the next preparation read it again; so does a read that failed
    // (a locked keychain, a dismissed unlock prompt): nothing is handed over
    // then, and the module is not left without its key until a restart.
    using DatabaseKeyProvider = std::function<QCoro::Task<platform::SecretText>()>;
    void setDatabaseKeyProvider(DatabaseKeyProvider provider);
    void forgetDatabaseKey();

    // Tests: another runtime location (only before the runtime is prepared).
    void setRuntimeForTesting(PythonRuntime *runtime);
    bool isOnPythonThread() const { return QThread::currentThread() == &m_thread; }

private:
    RekordboxService();

    template <typename T>
    static RekordboxResult<T> runBody(const std::function<RekordboxResult<T>(PythonSession &)> &body);
    static void logPythonError(const PythonError &error);
    static void logAlreadyOnThread();
    void post(std::function<void()> work);
    void startThread();
    // Stops the thread when the application object is destroyed.
    void stopWithApplication();
    void stopThread();
    // On the Python thread: configures the runtime once; nothing when ready.
    std::optional<RekordboxServiceError> prepareRuntime();
    // The provider's answer, one read shared by every caller until the
    // provider changes or the key is forgotten.
    QFuture<platform::SecretText> sharedKeyRead();
    static QCoro::Task<> readKeyInto(DatabaseKeyProvider provider,
                                     std::shared_ptr<QPromise<platform::SecretText>> promise);

    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    bool m_stopsWithApplication = false; // the main thread's
    PythonRuntime *m_runtime = nullptr;
    bool m_initialized = false; // read and written on the Python thread only
    DatabaseKeyProvider m_keyProvider;
    std::atomic<bool> m_keyDelivered {false};
    // The callers' side (the main thread): the shared keychain read, and
    // counters that outdate it (a new provider or a forgotten key) or its
    // answer (a key handed over with setDatabaseKey).
    QFuture<platform::SecretText> m_keyRead;
    quint64 m_keyReadGeneration = 0;
    quint64 m_keyGeneration = 1;
    std::atomic<quint64> m_keysHandedOver {0};
};

template <typename T>
RekordboxResult<T> RekordboxService::runBody(const std::function<RekordboxResult<T>(PythonSession &)> &body)
{
    PythonSession session;
    RekordboxResult<T> result = body(session);
    if (session.error()) {
        logPythonError(*session.error());
        return RekordboxServiceError::databaseAccessFailed(pythonErrorText(session.error()->description()));
    }
    return result;
}

template <typename T>
QCoro::Task<RekordboxResult<T>> RekordboxService::safePythonCall(std::function<RekordboxResult<T>(PythonSession &)> body)
{
    if (isOnPythonThread()) {
        logAlreadyOnThread();
        co_return runBody<T>(body);
    }
    auto promise = std::make_shared<QPromise<RekordboxResult<T>>>();
    QFuture<RekordboxResult<T>> future = promise->future();
    promise->start();
    post([promise, body = std::move(body)] {
        promise->addResult(runBody<T>(body));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace jukora::djsoftware
