#include "VirtualDJBridge.h"

#include "djsoftware/DJFiles.h"
#include "platform/DJSoftwareFolders.h"
#include "platform/HomeDirectory.h"
#include "webservice/SendOnce.h"

#include <QDateTime>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <QCoroNetworkReply>

#include <algorithm>

namespace jukora::djsoftware {

namespace {

void vdjLog(const QString &line)
{
    qInfo().noquote() << QStringLiteral("[VDJBridge] ") + line;
}

// Whether the reply carries an HTTP answer (a status line), whatever its status.
int httpStatusOf(const QNetworkReply &reply)
{
    // A missing attribute converts to 0, so 0 means that no status line arrived. The callers need
    // this beside error(), because Qt reports an answer such as 404 as an error too.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString utf8OrEmpty(const QByteArray &bytes)
{
    // On a decoding error the whole text becomes empty, so no replacement characters reach titles
    // or path comparisons.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

QString fileNameOf(const QString &path)
{
    // Without a slash lastIndexOf gives -1, and mid(0) returns the whole text. For "/Music/a.mp3"
    // the last slash is at 6, and mid(7) gives "a.mp3".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

VirtualDJBridge::VirtualDJBridge(int httpPort)
    : m_httpPort(httpPort), m_session(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
VirtualDJBridge::~VirtualDJBridge() = default;

QString VirtualDJBridge::basePath() const
{
    if (!m_customBasePath.isEmpty())
        return m_customBasePath;
    return platform::virtualDJFolder(platform::realHomeDirectory());
}

QCoro::Task<DJResult<QString>> VirtualDJBridge::queryVDJ(QString script)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_httpPort);
    url.setPath(QStringLiteral("/query"));
    // The script is percent-encoded first, so a space becomes %20 and an "&" inside it cannot
    // start a second query parameter. StrictMode then takes the encoded text as it is.
    url.setQuery(QStringLiteral("script=") + QString::fromLatin1(QUrl::toPercentEncoding(script)), QUrl::StrictMode);
    if (!url.isValid())
        co_return DJBridgeError::networkError(QStringLiteral("Ungueltige VirtualDJ-Abfrage"));
    QNetworkRequest request(url);
    request.setTransferTimeout(2000);
    // The same query URL gives another answer once the deck changes, so a cached reply would be
    // stale.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reply(co_await m_session->get(request));
    // Only a failure without an HTTP status is a network error. With a status, the body goes to
    // the caller even if Qt set an error.
    if (reply->error() != QNetworkReply::NoError && httpStatusOf(*reply) == 0)
        co_return DJBridgeError::networkError(reply->errorString());
    co_return utf8OrEmpty(reply->readAll());
}

QCoro::Task<DJResult<VDJExecuteAnswer>> VirtualDJBridge::executeVDJ(QString script)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/execute").arg(m_httpPort));
    if (!url.isValid())
        co_return DJBridgeError::networkError(QStringLiteral("Ungueltige VirtualDJ-URL"));
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    // A session of its own, kept for this one request only.
    QNetworkAccessManager session;
    // A script runs once: Qt never sends it a second time by itself.
    std::unique_ptr<QNetworkReply> reply(
        webservice::sendOnce(session, request, QByteArrayLiteral("POST"), script.toUtf8()));
    // The reply is declared after the session and is therefore destroyed before it.
    co_await reply.get();
    const int status = httpStatusOf(*reply);
    if (reply->error() != QNetworkReply::NoError && status == 0)
        co_return DJBridgeError::networkError(reply->errorString());
    // Error statuses come back as values, not as errors: loadTrack has to see a 400 to decide what
    // to ask next.
    co_return VDJExecuteAnswer {status, utf8OrEmpty(reply->readAll()).trimmed()};
}

QCoro::Task<bool> VirtualDJBridge::isAvailable()
{
    // Looks only at the folder on disk. It can be true while VirtualDJ is not running and the
    // queries fail.
    co_return QFileInfo::exists(basePath());
}

QCoro::Task<DJResult<std::optional<DJNowPlaying>>> VirtualDJBridge::getCurrentlyPlaying()
{
    const DJResult<QString> title = co_await queryVDJ(QStringLiteral("deck master get_title"));
    if (!title)
        co_return title.error();
    const DJResult<QString> artist = co_await queryVDJ(QStringLiteral("deck master get_artist"));
    if (!artist)
        co_return artist.error();
    const QString trimmedTitle = title->trimmed();
    // An empty title means that nothing plays, which is a successful answer without a track. An
    // empty artist is accepted.
    if (trimmedTitle.isEmpty())
        co_return std::optional<DJNowPlaying>();
    co_return std::optional<DJNowPlaying>(DJNowPlaying {trimmedTitle, artist->trimmed(), QDateTime::currentDateTimeUtc()});
}

QCoro::Task<bool> VirtualDJBridge::loadTrack(QString filePath, int deck)
{
    if (deck < 1 || deck > 4)
        co_return false;
    const QString canonical = QFileInfo(filePath).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist; the path then goes on as given.
    // The quotation mark check needs the resolved path, since a link's target can contain a mark
    // that the link's own name lacks.
    const QString resolved = canonical.isEmpty() ? filePath : canonical;
    // The path goes between double quotes into a script: one inside it would
    // end the path and run the rest as commands.
    if (resolved.contains(QLatin1Char('"'))) {
        vdjLog(QStringLiteral("refused to load a path with a double quotation mark: ") + resolved);
        co_return false;
    }
    // The path is filled in last, so a "%1" inside a file name is not taken for a placeholder.
    const QString script = QStringLiteral("deck %1 load \"%2\"").arg(deck).arg(resolved);
    vdjLog(QStringLiteral("executeVDJ script: ") + script);
    const DJResult<VDJExecuteAnswer> answer = co_await executeVDJ(script);
    if (!answer)
        co_return false;
    vdjLog(QStringLiteral("executeVDJ HTTP %1, body: '%2'").arg(answer->status).arg(answer->body));
    // With status 200 the body decides: anything but "true" counts as not loaded.
    if (answer->status == 200)
        co_return answer->body == QLatin1String("true");
    if (answer->status != 400)
        co_return false;
    // After a 400 the deck is asked what it holds, because the wanted track may already be there.
    const DJResult<QString> onDeck = co_await queryVDJ(QStringLiteral("deck %1 get filepath").arg(deck));
    const QString loaded = onDeck ? *onDeck : QString();
    vdjLog(QStringLiteral("deck %1 filepath: '%2'").arg(deck).arg(loaded));
    if (loaded.isEmpty())
        co_return false;
    // Only the names after the last slash are compared, case-sensitively, so the same file reached
    // through another folder path still matches.
    if (fileNameOf(loaded) != fileNameOf(resolved))
        co_return false;
    vdjLog(QStringLiteral("Track already on deck %1, treating as success").arg(deck));
    co_return true;
}

QCoro::Task<DJResult<QString>> VirtualDJBridge::createPlaylist(QString name)
{
    const QString home = basePath();
    const QString lists = vdjfiles::listFolder(home);
    if (DJStatus made = ensureFolder(lists); !made)
        co_return made.error();
    const QString path = lists + QStringLiteral("/Jukora ") + cleanPlaylistFileName(name) + QStringLiteral(".vdjfolder");
    // exists() follows links and is false for a dangling one, hence the separate link test.
    // Whatever already stands at the path is left untouched, and its path is returned as the
    // playlist id.
    if (const QFileInfo info(path); !info.exists() && !info.isSymLink()) {
        if (DJStatus written = createFileIfMissing(path, vdjfiles::folderText({})); !written)
            co_return written.error();
        // The list exists either way; VirtualDJ still shows it without an order entry.
        if (DJResult<std::optional<ReplacedFile>> ordered = vdjfiles::addToOrderFile(lists, info.fileName()); !ordered)
            vdjLog(ordered.error().description());
        else if (*ordered)
            vdjLog(QStringLiteral("order file kept as ") + (*ordered)->keptAs);
    }
    co_return path;
}

namespace {

// A changed list replaces the old one, which stays as "<list>.jukora.bak".
DJStatus rewriteFolder(const QList<VDJFolderSong> &songs, const QString &path)
{
    // The backup must come first; after the write the old list would be gone.
    keepBackupCopy(path);
    return vdjfiles::writeFolder(songs, path);
}

} // namespace

QCoro::Task<DJStatus> VirtualDJBridge::addTrack(QString trackId, QString playlistId, qint64 position)
{
    DJResult<QList<VDJFolderSong>> read = vdjfiles::readCompleteFolder(playlistId);
    if (!read)
        co_return read.error();
    QList<VDJFolderSong> songs = std::move(read).value();
    // Removing the track first keeps it from appearing twice, and position then counts in the
    // shortened list: adding A at 2 to A, B, C gives B, C, A.
    songs.removeIf([&trackId](const VDJFolderSong &song) { return song.path == trackId; });
    VDJFolderSong song;
    song.path = trackId;
    // A negative position inserts at the front, one past the end appends.
    songs.insert(std::clamp<qint64>(position, 0, songs.size()), song);
    co_return rewriteFolder(songs, playlistId);
}

QCoro::Task<DJStatus> VirtualDJBridge::removeTrack(QString trackId, QString playlistId)
{
    DJResult<QList<VDJFolderSong>> read = vdjfiles::readCompleteFolder(playlistId);
    if (!read)
        co_return read.error();
    QList<VDJFolderSong> songs = std::move(read).value();
    // Removes every entry with this path. If none matches, the list is still written again and the
    // call succeeds.
    songs.removeIf([&trackId](const VDJFolderSong &song) { return song.path == trackId; });
    co_return rewriteFolder(songs, playlistId);
}

QCoro::Task<DJStatus> VirtualDJBridge::reorderPlaylist(QStringList trackIds, QString playlistId)
{
    const DJResult<QList<VDJFolderSong>> read = vdjfiles::readCompleteFolder(playlistId);
    if (!read)
        co_return read.error();
    // trackIds is the complete new content: songs it leaves out are dropped. From A, B, C the ids
    // C, A, D give C and A with their stored details, then D with its path alone.
    QHash<QString, VDJFolderSong> byPath;
    for (const VDJFolderSong &song : *read)
        byPath.insert(song.path, song); // a later song of the same path wins
    QList<VDJFolderSong> songs;
    songs.reserve(trackIds.size());
    for (const QString &id : trackIds) {
        auto known = byPath.constFind(id);
        if (known != byPath.constEnd()) {
            songs.append(*known);
        } else {
            VDJFolderSong song;
            song.path = id;
            songs.append(song);
        }
    }
    co_return rewriteFolder(songs, playlistId);
}

QCoro::Task<DJResult<bool>> VirtualDJBridge::playlistExists(QString playlistId)
{
    co_return QFileInfo::exists(playlistId);
}

} // namespace jukora::djsoftware
