/*
 * Runs calls into the embedded Python interpreter on one worker thread and gives the answers back
 * as awaitable results. Each operation packs its work in a body that takes a PythonSession;
 * safePythonCall posts that body to the thread, and an exception kept in the session outranks
 * whatever the body returns. ensureInitialized has to come before the reading operations, because
 * they neither configure the runtime nor deliver the database key; setDatabaseKey does both by
 * itself. The key counters and the shared keychain read belong to the callers' side, m_initialized
 * to the Python thread.
 */
#include "RekordboxService.h"

#include "RekordboxErrors.h"
#include "djsoftware/DJSoftwareBridge.h"
#include "model/Json.h"
#include "model/LocalizedString.h"
#include "platform/DJSoftwareFolders.h"
#include "platform/HomeDirectory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>

namespace jukora::djsoftware {

QString pythonErrorText(const QString &description)
{
    return localizedString(QStringLiteral("rekordbox_python_error")).arg(description);
}

QString RekordboxServiceError::description() const
{
    switch (m_kind) {
    case Kind::databaseAccessFailed:
        return localizedString(QStringLiteral("rekordbox_service_database_unreadable")).arg(m_detail);
    case Kind::pythonRuntimeMissing:
        return localizedString(QStringLiteral("rekordbox_service_python_missing"));
    case Kind::databaseNotFound:
        return localizedString(QStringLiteral("rekordbox_service_database_not_found"));
    case Kind::decodingFailed:
        return m_detail;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so that every
    // path still returns a text.
    return m_detail;
}

std::optional<PythonText> PythonSession::call(const QString &module, const QString &function,
                                              const QList<PythonArgument> &arguments)
{
    // After one failure the later calls of the same body are skipped, so the first exception is
    // the one reported.
    if (m_error)
        return std::nullopt;
    if (!PythonInterpreter::isStarted()) { // a caller that skipped ensureInitialized
        // Shaped like a Python exception, so runBody logs it and reports it as
        // databaseAccessFailed like a real one.
        m_error = PythonError {QStringLiteral("RuntimeError"), QStringLiteral("the Python runtime is not prepared"), {}, {}, {}};
        return std::nullopt;
    }
    auto answer = PythonInterpreter::call(module, function, arguments);
    if (auto *error = std::get_if<PythonError>(&answer)) {
        m_error = *error;
        return std::nullopt;
    }
    return std::get<PythonText>(std::move(answer));
}

RekordboxService &RekordboxService::shared()
{
    static RekordboxService service;
    return service;
}

RekordboxService::RekordboxService()
    : m_runtime(&PythonRuntime::shared())
{
    m_thread.setObjectName(QStringLiteral("jukora.rekordbox.python"));
    // Created without a parent, since Qt does not move an object that has one to another thread;
    // the destructor deletes it instead.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    startThread();
}

RekordboxService::~RekordboxService()
{
    // The thread has to be finished before its context object goes: deleting the object from here
    // while the thread still delivers its events would be a race.
    stopThread();
    delete m_context;
}

void RekordboxService::startThread()
{
    m_thread.start();
    stopWithApplication();
}

void RekordboxService::stopWithApplication()
{
    // The thread ends with the application object. The service itself is a
    // static that outlives it: left running until the process's static
    // teardown, the thread would wake in a half-destroyed Qt, and the
    // runtime it holds would go after whatever was destroyed before it.
    if (m_stopsWithApplication || !QCoreApplication::instance())
        return;
    // Registers the routine once for each application object; stopThread clears the flag, so that
    // a later application registers its own.
    m_stopsWithApplication = true;
    // qAddPostRoutine takes a plain function pointer, so the lambda can capture nothing and
    // reaches the service through shared().
    qAddPostRoutine([] { RekordboxService::shared().stopThread(); });
}

void RekordboxService::stopThread()
{
    // quit takes effect only after the work in progress, and wait blocks until then: a long Python
    // call holds up the end of the application.
    m_thread.quit();
    m_thread.wait();
    m_stopsWithApplication = false;
}

void RekordboxService::post(std::function<void()> work)
{
    // A later application object (tests make one after another) gets the thread back.
    if (!m_thread.isRunning() && QCoreApplication::instance())
        startThread();
    else
        stopWithApplication();
    // Queued to an object living on m_thread, the work runs there in the order posted, even when
    // the thread has only just been started.
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void RekordboxService::logPythonError(const PythonError &error)
{
    qWarning().noquote() << "[RekordboxService] safePythonCall: Python error:" << error.fullText();
}

void RekordboxService::logAlreadyOnThread()
{
    qInfo().noquote() << "[RekordboxService] safePythonCall: already on pythonQueue";
}

void RekordboxService::setRuntimeForTesting(PythonRuntime *runtime)
{
    m_runtime = runtime;
}

void RekordboxService::setDatabaseKeyProvider(DatabaseKeyProvider provider)
{
    m_keyProvider = std::move(provider);
    // The new generation keeps sharedKeyRead from reusing the old provider's read, and the cleared
    // flag makes the next ensureInitialized ask again.
    ++m_keyGeneration;
    m_keyDelivered = false;
}

void RekordboxService::forgetDatabaseKey()
{
    // Only the bookkeeping changes here: the module keeps the key it has until another one is
    // handed over.
    ++m_keyGeneration;
    m_keyDelivered = false;
}

// Both parameters are taken by value because the coroutine goes on after its caller has returned;
// its frame must own what it uses.
QCoro::Task<> RekordboxService::readKeyInto(DatabaseKeyProvider provider,
                                            std::shared_ptr<QPromise<platform::SecretText>> promise)
{
    const platform::SecretText key = co_await provider();
    promise->addResult(key);
    promise->finish();
}

QFuture<platform::SecretText> RekordboxService::sharedKeyRead()
{
    // The generations start at 1 and 0, so the first call always begins a read. Setting a provider
    // then makes it 2: a read started at 2 is shared by later callers, even once finished, until
    // forgetDatabaseKey raises the count to 3.
    if (!m_keyRead.isValid() || m_keyReadGeneration != m_keyGeneration) {
        auto promise = std::make_shared<QPromise<platform::SecretText>>();
        promise->start();
        // Future and generation are stored before the read begins, so a caller arriving while it
        // waits joins it instead of starting a second one.
        m_keyRead = promise->future();
        m_keyReadGeneration = m_keyGeneration;
        // Runs on by itself; every caller awaits the future. A copy of the
        // provider: it may be replaced while the secret store waits.
        readKeyInto(m_keyProvider, promise);
    }
    return m_keyRead;
}

std::optional<RekordboxServiceError> RekordboxService::prepareRuntime()
{
    // The flag is set only after both steps below succeed, so a failure in either makes the next
    // call repeat them from the start.
    if (m_initialized)
        return std::nullopt;
    if (auto error = m_runtime->configure()) {
        qWarning().noquote() << "[RekordboxService] Python runtime not usable:" << error->description();
        // Both failures reach the DJ as the same missing runtime; the actual cause is only in the
        // log.
        return RekordboxServiceError::pythonRuntimeMissing();
    }
    if (auto error = m_runtime->addBundleScriptsToPath()) {
        qWarning().noquote() << "[RekordboxService] module path not set:" << *error;
        return RekordboxServiceError::pythonRuntimeMissing();
    }
    m_initialized = true;
    return std::nullopt;
}

QCoro::Task<RekordboxResult<DJDone>> RekordboxService::ensureInitialized()
{
    // The keychain is read here, on the caller's thread, and only until the
    // module has been given the key once.
    std::optional<QString> key;
    // Once the key is delivered, a call skips the keychain but still passes through the Python
    // thread to check the runtime.
    bool deliverKey = !m_keyDelivered.load();
    if (deliverKey && m_keyProvider) {
        // Noted before the wait, to be compared after it: if setDatabaseKey raises the count from
        // 0 to 1 meanwhile, the keychain's older answer is dropped.
        const quint64 handedOver = m_keysHandedOver.load();
        QFuture<platform::SecretText> read = sharedKeyRead();
        // Kept beside the read because m_keyReadGeneration may already belong to a newer read when
        // this one answers.
        const quint64 readGeneration = m_keyReadGeneration;
        const platform::SecretText answer = co_await read;
        key = answer.value();
        // The DJ saved a key while the keychain was read: that one is newer.
        if (m_keysHandedOver.load() != handedOver)
            deliverKey = false;
        if (answer.failed()) {
            // Nothing handed over; the next call asks the keychain again.
            deliverKey = false;
            // Callers sharing a failed read must outdate it only once. If three wait on generation
            // 2, the first raises it to 3 and the others find 3 and leave it; otherwise they could
            // discard a fresh read begun in between.
            if (m_keyReadGeneration == readGeneration && m_keyGeneration == readGeneration)
                ++m_keyGeneration;
            qInfo().noquote() << "[RekordboxService] the keychain could not be read; the database key is asked for again";
        }
    }
    std::function<RekordboxResult<DJDone>(PythonSession &)> body = [this, key, deliverKey](PythonSession &python) -> RekordboxResult<DJDone> {
        if (auto error = prepareRuntime())
            return *error;
        // Checked again on the Python thread, because several callers may have waited for the same
        // read; the first body to run delivers the key and the rest skip it.
        if (deliverKey && !m_keyDelivered) {
            // With no provider set, the module is handed an empty string, and that counts as
            // delivered too.
            python.callBridge(QStringLiteral("set_database_key"), {key.value_or(QString())});
            // If the call raised, the flag stays false for another try, and runBody reports the
            // failure despite the DJDone below.
            if (!python.error())
                m_keyDelivered = true;
        }
        return DJDone {};
    };
    co_return co_await safePythonCall<DJDone>(std::move(body));
}

namespace {

// Runs one reading function of the module and decodes its answer; a
// non-string answer is read as the fallback text.
template <typename T>
std::function<RekordboxResult<T>(PythonSession &)> readingBody(QString function, QList<PythonArgument> arguments,
                                                               QByteArray fallback)
{
    return [function, arguments, fallback](PythonSession &python) -> RekordboxResult<T> {
        auto answer = python.callBridge(function, arguments);
        if (!answer)
            return RekordboxServiceError::databaseAccessFailed({}); // replaced by the Python error
        // The fallback stands in only for an answer without text: with "[]" that gives an empty
        // list, not a failure. Text that does not decode is a decodingFailed.
        auto decoded = json::decode<T>(answer->utf8.value_or(fallback));
        if (!decoded)
            return RekordboxServiceError::decodingFailed(decoded.error().describe());
        return std::move(*decoded);
    };
}

// The module names a refused access by its code; the DJ reads its text.
RekordboxResult<RekordboxAccessValidation> withErrorText(RekordboxResult<RekordboxAccessValidation> result)
{
    // A refusal is a successful call whose answer carries a code, so only that field is exchanged
    // for its text; a failed call passes through unchanged.
    if (result && result.value().error) {
        RekordboxAccessValidation v = result.value();
        v.error = rekordboxErrorText(*v.error, v.detail.value_or(QString()));
        return v;
    }
    return result;
}

} // namespace

QCoro::Task<RekordboxResult<QList<RekordboxPlaylist>>> RekordboxService::listPlaylists(QString dbLocation,
                                                                                       QString appSupportPath)
{
    // (Built before the co_await: g++ 12 mishandles temporaries inside it.)
    auto body = readingBody<QList<RekordboxPlaylist>>(QStringLiteral("list_playlists"), {dbLocation, appSupportPath},
                                                      QByteArray("[]"));
    co_return co_await safePythonCall<QList<RekordboxPlaylist>>(std::move(body));
}

QCoro::Task<RekordboxResult<QList<RekordboxTrack>>> RekordboxService::listTracks(QString dbLocation,
                                                                                 QString appSupportPath,
                                                                                 QString playlistId)
{
    auto body = readingBody<QList<RekordboxTrack>>(QStringLiteral("list_tracks"),
                                                   {dbLocation, appSupportPath, playlistId}, QByteArray("[]"));
    auto listed = co_await safePythonCall<QList<RekordboxTrack>>(std::move(body));
    if (listed) {
        // Each track whose recorded file the Wine prefix does not lead to is
        // named, with the reason: it stays in the list, without a file.
        for (const RekordboxTrack &track : listed.value()) {
            if (track.pathUnresolved)
                qWarning().noquote() << "[RekordboxService] no file for" << track.contentId.value_or(QString())
                                     << track.artist << "–" << track.title << "recorded as"
                                     << track.folderPath.value_or(QString()) << "–"
                                     << track.pathProblem.value_or(QString());
        }
    }
    co_return listed;
}

QCoro::Task<RekordboxResult<RekordboxAccessValidation>> RekordboxService::validateAccess(QString dbLocation,
                                                                                        QString appSupportPath)
{
    // The fallback carries no error code, so such an answer is a refusal without a text.
    auto body = readingBody<RekordboxAccessValidation>(QStringLiteral("validate_access"), {dbLocation, appSupportPath},
                                                       QByteArray("{\"ok\":false}"));
    co_return withErrorText(co_await safePythonCall<RekordboxAccessValidation>(std::move(body)));
}

QCoro::Task<RekordboxResult<RekordboxAccessValidation>> RekordboxService::checkDatabaseKey(QString dbLocation,
                                                                                          QString key)
{
    // The key under test travels as an argument only; m_keyDelivered and the counters stay as they
    // are.
    auto body = readingBody<RekordboxAccessValidation>(QStringLiteral("check_database_key"), {dbLocation, key},
                                                       QByteArray("{\"ok\":false}"));
    co_return withErrorText(co_await safePythonCall<RekordboxAccessValidation>(std::move(body)));
}

QCoro::Task<RekordboxResult<DJDone>> RekordboxService::setDatabaseKey(QString key)
{
    // Counted before the work is posted, so an ensureInitialized still waiting for the keychain
    // sees the change at once. One whose body is already queued runs first, and this key then
    // replaces the one it set.
    ++m_keysHandedOver;
    std::function<RekordboxResult<DJDone>(PythonSession &)> body = [this, key](PythonSession &python) -> RekordboxResult<DJDone> {
        if (auto error = prepareRuntime())
            return *error;
        python.callBridge(QStringLiteral("set_database_key"), {key});
        // This also spares the next ensureInitialized the keychain read.
        if (!python.error())
            m_keyDelivered = true;
        return DJDone {};
    };
    co_return co_await safePythonCall<DJDone>(std::move(body));
}

QCoro::Task<RekordboxResult<std::optional<RekordboxNowPlaying>>> RekordboxService::getNowPlaying(QString dbLocation,
                                                                                                  QString appSupportPath)
{
    using Answer = std::optional<RekordboxNowPlaying>;
    std::function<RekordboxResult<Answer>(PythonSession &)> body = [dbLocation, appSupportPath](PythonSession &python) -> RekordboxResult<Answer> {
        auto answer = python.callBridge(QStringLiteral("get_now_playing"), {dbLocation, appSupportPath});
        if (!answer)
            return RekordboxServiceError::databaseAccessFailed({});
        // Nothing playing is a success with an empty value, kept apart from a failed call, which
        // has returned above.
        if (!answer->utf8 || *answer->utf8 == "null")
            return Answer();
        auto decoded = json::decode<RekordboxNowPlaying>(*answer->utf8);
        if (!decoded)
            return RekordboxServiceError::decodingFailed(decoded.error().describe());
        return Answer(std::move(*decoded));
    };
    co_return co_await safePythonCall<Answer>(std::move(body));
}

std::optional<QString> RekordboxService::findMasterDatabase()
{
    return platform::firstExistingFile(platform::rekordboxDatabaseCandidates(platform::realHomeDirectory()));
}

std::optional<QString> RekordboxService::findAppSupportPath()
{
    return platform::firstReadableFolder(platform::rekordboxAppSupportCandidates(platform::realHomeDirectory()));
}

bool RekordboxService::isRekordboxRunning(const platform::RunningProgramCheck &check)
{
    // Without a check function the answer is false, so rekordbox counts as not running.
    return check && check(rekordboxProgramNames());
}

} // namespace jukora::djsoftware
