/*
 * Turns a music library's XML export into items and playlists in memory and builds track lists
 * from them. connect() runs readITunesLibrary() on a worker thread, where LibraryXmlReader walks
 * the property list once, front to back, and fills an ITunesLibraryContents. connect() then keeps
 * the contents behind a shared pointer, with the path and file stamp that decide whether a later
 * call reads again. playlists() and tracks() work on that copy and are empty while none is held.
 * Playlist entries are matched to items when tracks are asked for, so the order of the two
 * sections in the file does not matter.
 */
#include "matching/ITunesLibraryService.h"

#include "model/LocalizedString.h"
#include "platform/HomeDirectory.h"
#include "platform/PreferencesStore.h"
#include "platform/RegularFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace jukora::matching {

QString ITunesLibraryError::description() const
{
    switch (m_kind) {
    case Kind::denied:
        return localizedString(QStringLiteral("itunes_error_denied"));
    case Kind::notFound:
        // The detail is the path here; for invalidFormat it is the reader's message, usually with
        // a line number.
        return localizedString(QStringLiteral("itunes_error_not_found")).arg(m_detail);
    case Kind::invalidFormat:
        return localizedString(QStringLiteral("itunes_error_invalid")).arg(m_detail);
    }
    return {};
}

namespace {

// A property-list value as far as the library export needs it.
using PlistScalar = std::variant<std::monostate, QString, qint64, bool>;

// Forward-only reader. Each helper starts on the start element of its value and, when it succeeds,
// leaves the parser at that value's end, so the caller's next nextElement() stays on its own
// level.
class LibraryXmlReader {
public:
    explicit LibraryXmlReader(QIODevice *device) : m_xml(device) {}

    // Returns nothing on success, else the problem as text. On failure `out` may be partly filled,
    // so the caller must discard it.
    std::optional<QString> read(ITunesLibraryContents &out)
    {
        if (!nextElement() || m_xml.name() != QLatin1String("plist"))
            return error(QStringLiteral("no plist element"));
        if (!nextElement() || m_xml.name() != QLatin1String("dict"))
            return error(QStringLiteral("the plist holds no dictionary"));
        bool sawTracks = false;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return error(QStringLiteral("expected a key"));
            const QString key = m_xml.readElementText();
            if (!nextElement())
                return error(QStringLiteral("a key without a value"));
            if (key == QLatin1String("Tracks")) {
                if (!readTracks(out))
                    return error(m_problem);
                sawTracks = true;
            } else if (key == QLatin1String("Playlists")) {
                if (!readPlaylists(out))
                    return error(m_problem);
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // nextElement() also returns false on broken XML, so a loop that ended normally is told
        // apart from a truncated file here.
        if (m_xml.hasError())
            return error(m_xml.errorString());
        // Playlists may be missing, Tracks may not: a valid property list of some other kind ends
        // here.
        if (!sawTracks)
            return error(QStringLiteral("no Tracks dictionary"));
        return std::nullopt;
    }

private:
    std::optional<QString> error(const QString &message) const
    {
        // The parser's own message wins over the given one. In a file cut off after a key,
        // nextElement() fails and the caller passes "a key without a value", but the XML error is
        // what gets reported.
        return QStringLiteral("%1 (line %2)").arg(m_xml.hasError() ? m_xml.errorString() : message).arg(m_xml.lineNumber());
    }

    // The next start element within the current one; false at its end.
    bool nextElement() { return m_xml.readNextStartElement(); }

    bool fail(const QString &problem)
    {
        m_problem = problem;
        return false;
    }

    // Reads the current element as a scalar and consumes it to its end in every branch. An integer
    // that does not parse or exceeds 64 bits becomes monostate, which integer() later turns into
    // 0.
    PlistScalar scalar()
    {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("string"))
            return m_xml.readElementText();
        if (name == QLatin1String("integer")) {
            bool ok = false;
            const qint64 value = m_xml.readElementText().trimmed().toLongLong(&ok);
            return ok ? PlistScalar(value) : PlistScalar();
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Taken before the skip, because `name` is a view into the reader and does not survive
            // its moving on.
            const bool value = name == QLatin1String("true");
            m_xml.skipCurrentElement();
            return value;
        }
        m_xml.skipCurrentElement(); // real, date, data, nested containers
        return {};
    }

    // A flat dictionary of scalars; nested values are skipped, "Playlist
    // Items" is read as its list of track ids.
    bool readDict(QHash<QString, PlistScalar> &out, QList<qint64> *items = nullptr, bool *hasData = nullptr)
    {
        // Callers pass `items` and `hasData` for playlists alone. Track dictionaries and the
        // entries of "Playlist Items" come without them, so the recursion below goes one level
        // deep.
        if (m_xml.name() != QLatin1String("dict"))
            return fail(QStringLiteral("expected a dictionary"));
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("expected a key"));
            const QString key = m_xml.readElementText();
            if (!nextElement())
                return fail(QStringLiteral("a key without a value"));
            if (items && key == QLatin1String("Playlist Items") && m_xml.name() == QLatin1String("array")) {
                while (nextElement()) {
                    QHash<QString, PlistScalar> entry;
                    if (!readDict(entry))
                        return false;
                    // An entry without an integer "Track ID" adds nothing to the list and is no
                    // error.
                    const PlistScalar id = entry.value(QStringLiteral("Track ID"));
                    if (const qint64 *trackId = std::get_if<qint64>(&id))
                        items->append(*trackId);
                }
                // The array is already consumed to its end; calling scalar() now would act on the
                // wrong element.
                continue;
            }
            // The key's presence is what marks a smart playlist. Its value still goes through
            // scalar(), which skips the data.
            if (hasData && key == QLatin1String("Smart Info"))
                *hasData = true;
            // A repeated key keeps its last value. Skipped values are stored as monostate, which
            // the typed getters below treat like a missing key.
            out.insert(key, scalar());
        }
        // False here means broken XML, with m_problem not set; error() then uses the parser's
        // message.
        return !m_xml.hasError();
    }

    static QString text(const QHash<QString, PlistScalar> &d, const QString &key)
    {
        const PlistScalar v = d.value(key);
        const QString *s = std::get_if<QString>(&v);
        return s ? *s : QString();
    }
    static std::optional<QString> optionalText(const QHash<QString, PlistScalar> &d, const QString &key)
    {
        const PlistScalar v = d.value(key);
        const QString *s = std::get_if<QString>(&v);
        return s ? std::optional(*s) : std::nullopt;
    }
    // A missing key and a value of another type both give 0, so callers cannot tell them from a
    // real 0.
    static qint64 integer(const QHash<QString, PlistScalar> &d, const QString &key)
    {
        const PlistScalar v = d.value(key);
        const qint64 *i = std::get_if<qint64>(&v);
        return i ? *i : 0;
    }
    static bool flag(const QHash<QString, PlistScalar> &d, const QString &key)
    {
        const PlistScalar v = d.value(key);
        const bool *b = std::get_if<bool>(&v);
        return b && *b;
    }
    // 16 hexadecimal digits to the decimal text of the 64-bit number.
    static std::optional<QString> persistentId(const QHash<QString, PlistScalar> &d, const QString &key)
    {
        bool ok = false;
        // "00000000000000FF" becomes "255". Unsigned, because ids with the top bit set, such as
        // "FFFFFFFFFFFFFFFF", do not fit a qint64. A missing or empty id fails the conversion and
        // gives nothing.
        const quint64 value = text(d, key).toULongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        return QString::number(value);
    }

    bool readTracks(ITunesLibraryContents &out)
    {
        if (m_xml.name() != QLatin1String("dict"))
            return fail(QStringLiteral("Tracks is not a dictionary"));
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("expected a track key"));
            // The key's text is dropped but must be read to get past it; the id used for the index
            // comes from "Track ID" inside the dictionary.
            m_xml.readElementText();
            if (!nextElement())
                return fail(QStringLiteral("a track key without a value"));
            QHash<QString, PlistScalar> d;
            if (!readDict(d))
                return false;
            const std::optional<QString> id = persistentId(d, QStringLiteral("Persistent ID"));
            if (!id)
                continue; // nothing can refer to it
            ITunesLibraryContents::Item item;
            item.persistentId = *id;
            item.title = text(d, QStringLiteral("Name"));
            item.artist = optionalText(d, QStringLiteral("Artist"));
            item.genre = text(d, QStringLiteral("Genre"));
            item.totalTimeMs = integer(d, QStringLiteral("Total Time"));
            item.bpm = integer(d, QStringLiteral("BPM"));
            QUrl location(text(d, QStringLiteral("Location")));
            // Older exports write "file://localhost/…": the same as "file:///…".
            if (location.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
                location.setHost(QString());
            // Otherwise the location stays unset, as for a web address or a track without one.
            if (location.isLocalFile())
                item.location = location.toLocalFile();
            static const QStringList otherMedia {QStringLiteral("Movie"), QStringLiteral("TV Show"),
                                                 QStringLiteral("Podcast"), QStringLiteral("Music Video"),
                                                 QStringLiteral("Has Video"), QStringLiteral("iTunesU"),
                                                 QStringLiteral("Audiobook"), QStringLiteral("Voice Memo")};
            // One set flag is enough, and no later key can make the item a song again. Such items
            // stay in the list and are filtered out in libraryTracks().
            for (const QString &key : otherMedia)
                item.isSong = item.isSong && !flag(d, key);
            // Audiobooks may lack the flag above, so the descriptive text is searched as well, in
            // English and German.
            const QString kind = text(d, QStringLiteral("Kind"));
            if (kind.contains(QLatin1String("audiobook"), Qt::CaseInsensitive)
                || kind.contains(QStringLiteral("Hörbuch"), Qt::CaseInsensitive))
                item.isSong = false;
            // Has to come before the append: the current size is the index the item is about to
            // get, 0 for the first. The index counts kept items, not entries in the file, since
            // those without a persistent id were passed over.
            out.byTrackId.insert(integer(d, QStringLiteral("Track ID")), out.items.size());
            out.items.append(std::move(item));
        }
        return !m_xml.hasError();
    }

    bool readPlaylists(ITunesLibraryContents &out)
    {
        if (m_xml.name() != QLatin1String("array"))
            return fail(QStringLiteral("Playlists is not an array"));
        while (nextElement()) {
            QHash<QString, PlistScalar> d;
            // Declared ahead of readDict(), which appends the track ids straight into it while the
            // other keys go to `d`.
            ITunesLibraryContents::Playlist playlist;
            bool smart = false;
            if (!readDict(d, &playlist.trackIds, &smart))
                return false;
            const std::optional<QString> id = persistentId(d, QStringLiteral("Playlist Persistent ID"));
            // Without an id no caller could ask for its tracks, so the playlist is left out and
            // reading goes on.
            if (!id)
                continue;
            playlist.persistentId = *id;
            playlist.name = text(d, QStringLiteral("Name"));
            playlist.isFolder = flag(d, QStringLiteral("Folder"));
            playlist.isSmart = smart;
            // Either mark is enough: a non-zero "Distinguished Kind" or the "Master" flag.
            playlist.isDistinguished = integer(d, QStringLiteral("Distinguished Kind")) != 0 || flag(d, QStringLiteral("Master"));
            out.playlists.append(std::move(playlist));
        }
        return !m_xml.hasError();
    }

    QXmlStreamReader m_xml;
    QString m_problem;
};

} // namespace

// Blocking, and touches no service state, so connect() can run it on a worker. Contents come back
// only after a complete read; a file that breaks off halfway gives an error and no partial
// library.
std::variant<ITunesLibraryContents, ITunesLibraryError> readITunesLibrary(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return ITunesLibraryError(ITunesLibraryError::Kind::notFound, path);
    // Only a regular file within the cap: a FIFO or a device never blocks or floods the read.
    QFile file;
    // An empty result means the file is open and ready for the reader.
    if (const std::optional<platform::RegularFileCheck> problem = platform::openRegularFile(file, path, platform::kLibraryFileCap)) {
        if (problem->problem == platform::RegularFileProblem::notRegular)
            return ITunesLibraryError(ITunesLibraryError::Kind::invalidFormat, QStringLiteral("not a file"));
        // Denied needs an unreadable file plus a sign of missing rights: the file's permissions or
        // the reason text. The search leaves out the first letter so that "Permission" and
        // "permission" both match. Other failures count as invalidFormat.
        return ITunesLibraryError(problem->problem == platform::RegularFileProblem::unreadable
                                          && (!info.isReadable() || problem->reason.contains(QLatin1String("ermission")))
                                      ? ITunesLibraryError::Kind::denied
                                      : ITunesLibraryError::Kind::invalidFormat,
                                  problem->reason);
    }
    ITunesLibraryContents contents;
    LibraryXmlReader reader(&file);
    if (const std::optional<QString> problem = reader.read(contents))
        return ITunesLibraryError(ITunesLibraryError::Kind::invalidFormat, *problem);
    return contents;
}

ITunesLibraryService::ITunesLibraryService(QObject *parent)
    : QObject(parent)
{
}

ITunesLibraryService::~ITunesLibraryService() = default;

ITunesLibraryService &ITunesLibraryService::shared()
{
    // Created on first use and never deleted, so no destructor runs for it at exit.
    static ITunesLibraryService *service = new ITunesLibraryService();
    return *service;
}

ITunesLibraryService::FileStamp ITunesLibraryService::stampOf(const QString &path)
{
    // A missing file gives the default stamp with size -1, which no existing file can have.
    // Deleting an open export therefore makes the next connect() read again and report notFound.
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    return {file.lastModified(), file.size()};
}

QCoro::Task<std::optional<ITunesLibraryError>> ITunesLibraryService::connect(QString path)
{
    // Every call counts, the one answered from the open library too: a read
    // still running for an earlier choice must not replace it afterwards.
    const quint64 load = ++m_loads;
    // Taken before the read: a write during it makes the next call read again.
    const FileStamp stamp = stampOf(path);
    if (m_library && m_libraryPath == path && m_libraryStamp == stamp)
        co_return std::nullopt;
    // The path is captured by value, as the worker must not depend on this coroutine's frame.
    QFuture<std::variant<ITunesLibraryContents, ITunesLibraryError>> reading =
        QtConcurrent::run([path] { return readITunesLibrary(path); });
    auto result = co_await reading;
    // Compared after the wait, because other calls may have started meanwhile: if call 1 is still
    // reading when call 2 raises m_loads to 2, call 1 finds 1 != 2 and leaves the open library
    // alone.
    const bool latest = load == m_loads; // a later call decides what is open
    if (auto *error = std::get_if<ITunesLibraryError>(&result)) {
        qInfo().noquote() << QStringLiteral("[iTunes] connect() fehlgeschlagen — ") + path + QStringLiteral(": ")
                + error->description();
        // An overtaken call still returns its own error below but must not close what a later call
        // opened.
        if (latest)
            reset();
        co_return *error;
    }
    // The contents just read are dropped. No error means the export was readable, not that this
    // path is the one now open.
    if (!latest)
        co_return std::nullopt;
    // A new object instead of a change in place: whoever holds an earlier contents() pointer keeps
    // reading the old library undisturbed.
    m_library = std::make_shared<const ITunesLibraryContents>(std::move(std::get<ITunesLibraryContents>(result)));
    // Path and stamp are set together with the library, since the shortcut at the top compares all
    // three.
    m_libraryPath = path;
    m_libraryStamp = stamp;
    qInfo().noquote() << QStringLiteral("[iTunes] Library verbunden — %1 Items, %2 Playlists")
                             .arg(m_library->items.size())
                             .arg(m_library->playlists.size());
    co_return std::nullopt;
}

QList<AppleMusicPlaylistInfo> ITunesLibraryService::playlists() const
{
    QList<AppleMusicPlaylistInfo> out;
    if (!m_library)
        return out;
    for (const ITunesLibraryContents::Playlist &p : m_library->playlists) {
        AppleMusicPlaylistInfo info;
        info.id = p.persistentId;
        info.name = p.name;
        // Counts every entry in the playlist, including those that tracks() leaves out, such as
        // films or ids without an item, so it can be higher than the number of tracks returned.
        info.trackCount = p.trackIds.size();
        info.kind = classifyAppleMusicPlaylist(p.isFolder, p.isSmart, p.isDistinguished);
        out.append(std::move(info));
    }
    return out;
}

QList<RekordboxTrack> ITunesLibraryService::tracks(const QString &playlistId) const
{
    if (!m_library)
        return {};
    return libraryTracks(*m_library, playlistId);
}

// Works in two steps: collect pointers to the wanted items, then turn the songs among them into
// tracks. The pointers refer into `library.items`, so the library must not change during the call.
QList<RekordboxTrack> libraryTracks(const ITunesLibraryContents &library, const QString &playlistId)
{
    QList<RekordboxTrack> out;
    QList<const ITunesLibraryContents::Item *> items;
    // Cannot collide with a real playlist, whose id consists of decimal digits.
    if (playlistId == QLatin1String(ITunesLibraryService::kAllTracksId)) {
        items.reserve(library.items.size());
        for (const auto &item : library.items)
            items.append(&item);
    } else {
        const auto playlist = std::find_if(library.playlists.begin(), library.playlists.end(),
                                           [&](const auto &p) { return p.persistentId == playlistId; });
        if (playlist == library.playlists.end())
            return out;
        // Playlist order is kept, and a track listed twice comes out twice.
        for (const qint64 trackId : playlist->trackIds) {
            const auto at = library.byTrackId.find(trackId);
            // An id may have no item, for instance when its track had no usable persistent id; it
            // is passed over.
            if (at != library.byTrackId.end())
                items.append(&library.items.at(at.value()));
        }
    }
    out.reserve(items.size());
    for (const ITunesLibraryContents::Item *item : std::as_const(items)) {
        if (!item->isSong)
            continue;
        RekordboxTrack track;
        track.title = item->title;
        track.artist = item->artist.value_or(QString());
        track.genre = item->genre;
        // Milliseconds to whole seconds, rounded down: 215999 gives 215.
        track.duration = item->totalTimeMs / 1000;
        // 0 stands for a missing tempo, so the track then keeps its default instead.
        if (item->bpm >= 1)
            track.bpm = double(item->bpm);
        track.contentId = item->persistentId;
        track.folderPath = item->location;
        out.append(std::move(track));
    }
    return out;
}

namespace {
constexpr auto kMusicLibraryExportPathKey = "musicLibraryExportPath";
}

QString musicLibraryExportPath(platform::PreferencesStore &store)
{
    // An empty stored path counts as no choice and falls through to the search.
    if (const std::optional<QString> stored = store.text(QString::fromLatin1(kMusicLibraryExportPathKey));
        stored && !stored->isEmpty())
        return *stored;
    // The older name first.
    const QString home = platform::realHomeDirectory();
    for (const QString &candidate : {home + QStringLiteral("/Music/iTunes/iTunes Music Library.xml"),
                                     home + QStringLiteral("/Music/Music/Library.xml"),
                                     home + QStringLiteral("/Music/Library.xml")}) {
        // Must be a file; a directory of that name is passed over.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    // Returned though nothing was found there, so the caller has a path to show, and connecting to
    // it reports notFound with that path.
    return home + QStringLiteral("/Music/Music/Library.xml");
}

void setMusicLibraryExportPath(platform::PreferencesStore &store, const QString &path)
{
    // Not checked here; a wrong path shows up at the next connect(). An empty one brings back the
    // search above.
    store.setText(QString::fromLatin1(kMusicLibraryExportPathKey), path);
}

} // namespace jukora::matching

#include "moc_ITunesLibraryService.cpp"
