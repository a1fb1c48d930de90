/*
 * Carries playlist and track requests to the Python module and turns its answers into the DJ
 * types. Most edits pass through writeCall(), which refuses them when no database is set or
 * rekordbox is running, and then through callModule(), which starts the service if needed and
 * parses the JSON answer. Reads skip the running check. Failures come in two layers: the call
 * itself failed, or the module answered without "ok"; the methods map the second to an error that
 * fits the request.
 */
#include "RekordboxBridge.h"
#include "RekordboxErrors.h"
#include "model/Json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace jukora::djsoftware {

namespace {

// Only a JSON true counts. A missing "ok", a number 1 or the text "true" is a failure.
bool isOk(const QJsonObject &answer)
{
    return answer.value(QLatin1String("ok")) == QJsonValue(true);
}

// The failure's code and detail in the DJ's words.
QString errorText(const QJsonObject &answer)
{
    const QJsonValue error = answer.value(QLatin1String("error"));
    if (!error.isString())
        return QStringLiteral("Unknown error");
    return rekordboxErrorText(error.toString(), answer.value(QLatin1String("detail")).toString());
}

// Tells a missing or non-text value, which gives nothing, from an empty text, which is returned as
// it is.
std::optional<QString> stringValue(const QJsonObject &answer, QLatin1String key)
{
    const QJsonValue value = answer.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

RekordboxBridge::RekordboxBridge(RekordboxService &service, platform::RunningProgramCheck running)
    : m_service(service)
    , m_running(std::move(running))
{
}

// Both paths must be set. This looks only at the two members, not at the disk.
QCoro::Task<bool> RekordboxBridge::isAvailable()
{
    co_return !m_dbPath.isEmpty() && !m_appSupportPath.isEmpty();
}

// Availability is tested first, so a DJ without a database is told that and not to close
// rekordbox, and the process check is skipped.
DJResult<DJDone> RekordboxBridge::writeAllowed(bool available) const
{
    if (!available)
        return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
    if (isRekordboxRunning()) {
        qInfo().noquote() << "[RekordboxBridge] rekordbox is running: write refused";
        return DJBridgeError::softwareRunning(DJSoftwareType::rekordbox);
    }
    return DJDone {};
}

// Returns the module's answer as a JSON object, whatever it says; judging "ok" is left to the
// caller. An error result means the service was not ready or the Python call failed.
QCoro::Task<DJResult<QJsonObject>> RekordboxBridge::callModule(QString function, QList<PythonArgument> arguments)
{
    auto ready = co_await m_service.ensureInitialized();
    if (!ready)
        co_return DJBridgeError::other(ready.error().description());
    // The body is run by the service, so it takes its own copies of the function name and
    // arguments.
    std::function<RekordboxResult<QJsonObject>(PythonSession &)> body =
        [function, arguments](PythonSession &python) -> RekordboxResult<QJsonObject> {
        auto answer = python.callBridge(function, arguments);
        if (!answer)
            return QJsonObject(); // the service reports the Python error
        // Not a string, not JSON or not an object: an answer without "ok".
        const QJsonDocument document = json::parseOrNull(answer->utf8.value_or(QByteArrayLiteral("{}")));
        // If Python returned None, for example, utf8 is empty, "{}" is parsed instead and the
        // caller gets an empty object, which isOk() rejects and errorText() words as "Unknown
        // error".
        return document.isObject() ? document.object() : QJsonObject();
    };
    auto result = co_await m_service.safePythonCall<QJsonObject>(std::move(body));
    // Every failed call becomes writeAccessDenied, including reads made through this method.
    if (!result)
        co_return DJBridgeError::writeAccessDenied(pythonErrorText(result.error().description()));
    co_return result.value();
}

// An empty optional means that no database is set or that nothing is playing; neither is an error.
QCoro::Task<DJResult<std::optional<DJNowPlaying>>> RekordboxBridge::getCurrentlyPlaying()
{
    if (!co_await isAvailable())
        co_return std::optional<DJNowPlaying>();
    // Both paths are copied before the waits below, so the request uses a matching pair even if
    // the members change meanwhile.
    const QString dbPath = m_dbPath;
    const QString appSupportPath = m_appSupportPath;
    qInfo().noquote() << "[RekordboxBridge] getCurrentlyPlaying: calling service.getNowPlaying… thread="
                             + QLatin1String(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread() ? "MAIN" : "bg");
    auto ready = co_await m_service.ensureInitialized();
    if (!ready)
        co_return DJBridgeError::other(ready.error().description());
    auto playing = co_await m_service.getNowPlaying(dbPath, appSupportPath);
    if (!playing)
        co_return DJBridgeError::other(playing.error().description());
    qInfo().noquote() << "[RekordboxBridge] getCurrentlyPlaying: service returned";
    if (!playing.value())
        co_return std::optional<DJNowPlaying>();
    // The time is when the answer arrived, not when the track was started.
    co_return std::optional<DJNowPlaying>(
        DJNowPlaying {playing.value()->title, playing.value()->artist, QDateTime::currentDateTime()});
}

// The checks come before the service is touched, so a refused edit does not start Python.
QCoro::Task<DJResult<QJsonObject>> RekordboxBridge::writeCall(QString function, QList<PythonArgument> arguments)
{
    if (auto allowed = writeAllowed(co_await isAvailable()); !allowed)
        co_return allowed.error();
    co_return co_await callModule(function, arguments);
}

// An error from the call is passed on unchanged. Only an answer without "ok" goes through failure,
// which wraps the module's error text in the kind the caller chose.
DJStatus RekordboxBridge::statusOf(const DJResult<QJsonObject> &answer, DJBridgeError (*failure)(QString))
{
    if (!answer)
        return answer.error();
    if (!isOk(answer.value()))
        return failure(errorText(answer.value()));
    return DJDone {};
}

QCoro::Task<DJResult<QString>> RekordboxBridge::createPlaylist(QString name)
{
    // (Built before the co_await: g++ 12 mishandles braced temporaries inside it.)
    const QString function = QStringLiteral("create_playlist");
    const QList<PythonArgument> arguments {m_dbPath, m_appSupportPath, name, QStringLiteral("Jukora")};
    auto answer = co_await writeCall(function, arguments);
    if (!answer)
        co_return answer.error();
    // An answer that says "ok" but carries no id is also a failure, since the caller would have
    // nothing to address the new playlist by.
    const auto playlistId = stringValue(answer.value(), QLatin1String("playlist_id"));
    if (!isOk(answer.value()) || !playlistId)
        co_return DJBridgeError::playlistCreationFailed(errorText(answer.value()));
    co_return *playlistId;
}

QCoro::Task<DJStatus> RekordboxBridge::addTrack(QString trackId, QString playlistId, qint64 position)
{
    // The module takes the playlist first.
    const QString function = QStringLiteral("add_track_to_playlist");
    const QList<PythonArgument> arguments {m_dbPath, m_appSupportPath, playlistId, trackId, position};
    auto answer = co_await writeCall(function, arguments);
    // Whatever the module's reason for refusing, the kind is trackNotFound; the actual reason is
    // in its text.
    co_return statusOf(answer, &DJBridgeError::trackNotFound);
}

QCoro::Task<DJStatus> RekordboxBridge::removeTrack(QString trackId, QString playlistId)
{
    const QString function = QStringLiteral("remove_track_from_playlist");
    const QList<PythonArgument> arguments {m_dbPath, m_appSupportPath, playlistId, trackId};
    auto answer = co_await writeCall(function, arguments);
    co_return statusOf(answer, &DJBridgeError::trackNotFound);
}

// Packs the list into one text, because a PythonArgument can hold only a text or a whole number.
// The ids "12" and "7" become ["12","7"] and remain strings.
QString RekordboxBridge::trackIdsJson(const QStringList &trackIds)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(trackIds)).toJson(QJsonDocument::Compact));
}

QCoro::Task<DJStatus> RekordboxBridge::reorderPlaylist(QStringList trackIds, QString playlistId)
{
    const QString function = QStringLiteral("reorder_playlist");
    const QList<PythonArgument> arguments {m_dbPath, m_appSupportPath, playlistId, trackIdsJson(trackIds)};
    auto answer = co_await writeCall(function, arguments);
    co_return statusOf(answer, &DJBridgeError::playlistNotFound);
}

// Goes through callModule(), so it also works while rekordbox runs. A failed call answers false
// rather than an error, so false can also mean that the question could not be asked.
QCoro::Task<DJResult<bool>> RekordboxBridge::playlistExists(QString playlistId)
{
    if (!co_await isAvailable())
        co_return false;
    // (Built before the co_await: g++ 12 mishandles braced temporaries inside it.)
    const QString function = QStringLiteral("playlist_exists");
    const QList<PythonArgument> arguments {m_dbPath, m_appSupportPath, playlistId};
    auto answer = co_await callModule(function, arguments);
    if (!answer)
        co_return false;
    co_return answer.value().value(QLatin1String("exists")) == QJsonValue(true);
}

// Works on the locations passed in, not on the stored ones, so it can be used before the bridge
// has a database and does not ask isAvailable().
QCoro::Task<DJResult<QList<RekordboxPlaylist>>> RekordboxBridge::listPlaylists(QString dbLocation,
                                                                               QString appSupportPath)
{
    auto ready = co_await m_service.ensureInitialized();
    if (!ready)
        co_return DJBridgeError::other(ready.error().description());
    auto playlists = co_await m_service.listPlaylists(dbLocation, appSupportPath);
    if (!playlists)
        co_return DJBridgeError::other(playlists.error().description());
    co_return playlists.value();
}

QCoro::Task<DJResult<RekordboxAccessValidation>> RekordboxBridge::validateAccess(QString dbLocation,
                                                                                QString appSupportPath)
{
    auto ready = co_await m_service.ensureInitialized();
    if (!ready)
        co_return DJBridgeError::other(ready.error().description());
    auto validation = co_await m_service.validateAccess(dbLocation, appSupportPath);
    if (!validation)
        co_return DJBridgeError::other(validation.error().description());
    co_return validation.value();
}

// Takes the key to test as an argument and gives back only the verdict; useDatabaseKey() is the
// method that hands a key to the module for use.
QCoro::Task<DJResult<RekordboxAccessValidation>> RekordboxBridge::checkDatabaseKey(QString dbLocation, QString key)
{
    auto ready = co_await m_service.ensureInitialized();
    if (!ready)
        co_return DJBridgeError::other(ready.error().description());
    auto validation = co_await m_service.checkDatabaseKey(dbLocation, key);
    if (!validation)
        co_return DJBridgeError::other(validation.error().description());
    co_return validation.value();
}

QCoro::Task<> RekordboxBridge::useDatabaseKey(QString key)
{
    // Straight to the module: the keychain is not asked again (a start-up
    // read that still waits there no longer counts).
    auto done = co_await m_service.setDatabaseKey(key);
    // The caller gets no error, only the log does. A missing runtime is not even logged, as there
    // is then no module for the key to reach.
    if (!done && done.error().kind() != RekordboxServiceError::Kind::pythonRuntimeMissing)
        qWarning().noquote() << "[RekordboxBridge] the new database key did not reach the module:"
                             << done.error().description();
}

// Writes the shortest digits that read back as the same number, with a decimal point: 128 becomes
// "128.0" and 127.97 stays "127.97". The condition is negated so that NaN gives an empty text as
// well as zero and negative values.
QString RekordboxBridge::tempoText(double bpm)
{
    if (!(bpm > 0))
        return {};
    QString text = QString::number(bpm, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// An empty optional means no id: no database, no local file, or a refusal by the module. Only a
// call that failed comes back as an error.
QCoro::Task<DJResult<std::optional<QString>>> RekordboxBridge::getOrCreateContentId(Track track)
{
    if (!co_await isAvailable())
        co_return std::optional<QString>();
    const std::optional<QString> file = track.localFilePath();
    if (!file)
        co_return std::optional<QString>();
    // While rekordbox runs the module only looks the file up.
    const QString create = QString::fromLatin1(isRekordboxRunning() ? "0" : "1");
    const QString function = QStringLiteral("get_or_create_content_id");
    // A duration below one second is sent as an empty text, as tempoText() does for a tempo that
    // is not positive.
    const QString duration = track.durationSeconds >= 1 ? QString::number(track.durationSeconds) : QString();
    const QList<PythonArgument> arguments {m_dbPath, m_appSupportPath, *file, track.title, track.artist,
                                           tempoText(track.bpm), duration, track.keyNotation, create};
    // writeCall() would refuse this while rekordbox runs and so block the look-up as well; the
    // create argument holds back the writing instead.
    auto answer = co_await callModule(function, arguments);
    if (!answer)
        co_return answer.error();
    const auto contentId = stringValue(answer.value(), QLatin1String("content_id"));
    if (!isOk(answer.value()) || !contentId)
        co_return std::optional<QString>();
    co_return contentId;
}

} // namespace jukora::djsoftware
