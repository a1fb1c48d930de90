/*
 * Reads audio tags with TagLib on a thread pool of its own and falls back to the file name for
 * title and artist when the tags hold no title. tracksOfListedPaths ties the parts together: it
 * reduces the list to distinct paths, resolves them, reads their tags through readFileTagsOf,
 * finds the numbered folders, and then builds one track per listed line. The pool and its two
 * flags are the state shared between calls; they make tag reading stop when the application object
 * ends. The name rules work on text alone and touch no file.
 */
#include "TrackFiles.h"

#include "model/TextTrim.h"
#include "model/Track.h"

#include <QFile>
#include <QHash>
#include <QCoreApplication>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace jukora::librarysources {

namespace {

// The workers that read audio file tags, and nothing else. A list is read on
// the global pool and waits there for its tags: were the tags read on the
// global pool too, every one of its threads could end up waiting for work
// that no free thread is left to run (one core, or overlapping loads).
// Nothing run here waits for other pool work, so its callers always finish.
Q_GLOBAL_STATIC(QThreadPool, tagReadWorkers)

// The pool. Its workers end with the application object, as those of Qt's
// global pool do; left to the process's static teardown, they would end in a
// half-destroyed Qt. A quit does not wait for the files not read yet: the
// read in progress skips them (its caller's result goes nowhere by then), so
// the application ends once the files being read are done.
QMutex g_tagReadStopMutex;
// Guarded by g_tagReadStopMutex. True while the stop routine is registered for the current
// application object.
bool g_tagReadStopsWithApplication = false;
// Atomic because the workers read it without taking the mutex.
std::atomic<bool> g_tagReadsEnding {false};

// Registers the stop routine on the first call made while an application object exists; an earlier
// call still gets the pool, and a later one makes up for the registration.
QThreadPool *tagReadPool()
{
    const QMutexLocker lock(&g_tagReadStopMutex);
    if (!g_tagReadStopsWithApplication && QCoreApplication::instance()) {
        g_tagReadStopsWithApplication = true;
        qAddPostRoutine([] {
            // Set before the wait, so that a read in progress returns at once for its remaining
            // files. Otherwise waitForDone would last until the whole list was read.
            g_tagReadsEnding = true;
            tagReadWorkers()->clear();
            tagReadWorkers()->waitForDone();
            const QMutexLocker lock(&g_tagReadStopMutex);
            // Both flags are reset so that an application object created later in the same process
            // can read tags and register again.
            g_tagReadStopsWithApplication = false;
            g_tagReadsEnding = false;
        });
    }
    return tagReadWorkers();
}

QString textOf(const TagLib::String &text)
{
    // Going through wide characters keeps text outside Latin-1 intact.
    return QString::fromStdWString(text.toWString());
}

// The first value of the first of the keys the file has, trimmed.
QString propertyText(const TagLib::PropertyMap &properties, std::initializer_list<const char *> keys)
{
    // A key that is present but blank does not end the search: with an empty INITIALKEY, the KEY
    // value is still used.
    for (const char *key : keys) {
        const auto it = properties.find(key);
        if (it != properties.end() && !it->second.isEmpty()) {
            const QString value = textOf(it->second.front()).trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}

// A tempo tag: "128", "127.5" or "127,5"; anything else, zero or beyond
// 999 is no tempo.
std::optional<double> bpmOf(QString text)
{
    bool ok = false;
    const double bpm = text.replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(bpm) || bpm <= 0 || bpm >= 1000)
        return std::nullopt;
    return bpm;
}

// Covers Unicode spaces such as the no-break space, but not line breaks.
bool isNameBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A listed path's folder: the path up to its last "/" ("" without one).
QString folderOfListed(const QString &path)
{
    // "a.mp3" and "/a.mp3" both give "", because the index is -1 in the first case and 0 in the
    // second.
    return path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
}

// The code point at i, advancing i past it.
char32_t codePointAt(const QString &s, qsizetype &i)
{
    // An unpaired surrogate is returned as its own value, so the index moves on for malformed text
    // too.
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

} // namespace

std::optional<AudioFileTags> readFileTags(const QString &path)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    // The check comes before TagLib opens the file, since opening a FIFO could block the worker.
    // An empty path ends here as well, which is how callers ask for no tags.
    if (encoded.isEmpty() || ::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const TagLib::FileRef ref(encoded.constData(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull())
        return std::nullopt;
    AudioFileTags tags;
    if (const TagLib::Tag *tag = ref.tag()) {
        tags.title = textOf(tag->title());
        tags.artist = textOf(tag->artist());
        tags.genre = textOf(tag->genre());
    }
    if (const TagLib::AudioProperties *audio = ref.audioProperties())
        tags.duration = std::max(0, audio->lengthInSeconds());
    // BPM and key come from the property map because TagLib's general Tag interface has no fields
    // for them.
    const TagLib::PropertyMap properties = ref.file()->properties();
    tags.bpm = bpmOf(propertyText(properties, {"BPM"}));
    tags.key = propertyText(properties, {"INITIALKEY", "KEY"});
    return tags;
}

QList<std::optional<AudioFileTags>> readFileTagsOf(const QStringList &paths, const TagReadProgress &progress)
{
    QStringList distinct;
    // For each input position, the index of its path in `distinct`: a, b, a gives the slots 0, 1,
    // 0, from which the answers are spread back at the end.
    QList<qsizetype> slotOf;
    slotOf.reserve(paths.size());
    QHash<QString, qsizetype> seen;
    for (const QString &path : paths) {
        auto it = seen.constFind(path);
        if (it == seen.constEnd()) {
            it = seen.insert(path, distinct.size());
            distinct.append(path);
        }
        slotOf.append(it.value());
    }
    const qsizetype total = distinct.size();
    // 250 files give a step of 2, and fewer than 200 give 1, so each file is then reported.
    const qsizetype step = std::max<qsizetype>(1, total / 100);
    std::atomic<qsizetype> done {0};
    // The call blocks until the mapping is done, which lets the lambda capture locals by
    // reference. Results keep the order of `distinct`, so a slot is a valid index into them.
    const QList<std::optional<AudioFileTags>> read = QtConcurrent::blockingMapped<QList<std::optional<AudioFileTags>>>(
        tagReadPool(), distinct, [&](const QString &path) -> std::optional<AudioFileTags> {
            if (g_tagReadsEnding)
                return std::nullopt; // the application ends: no one waits for the rest
            std::optional<AudioFileTags> tags = readFileTags(path);
            // Each increment yields a different number, so exactly one worker sees the total.
            // Unreadable files count as done too; files skipped at application end do not.
            const qsizetype now = ++done;
            if (progress && (now % step == 0 || now == total))
                progress(now, total);
            return tags;
        });
    QList<std::optional<AudioFileTags>> out;
    out.reserve(paths.size());
    for (qsizetype slot : std::as_const(slotOf))
        out.append(read.at(slot));
    return out;
}

void applyFileTags(RekordboxTrack &track, const AudioFileTags &tags, bool names)
{
    // Names are overwritten, even with an empty artist, whereas the values below just fill gaps.
    // Callers set `names` after namesTrack has confirmed a title.
    if (names) {
        track.title = tags.title;
        track.artist = tags.artist;
    }
    if (track.duration <= 0 && tags.duration > 0)
        track.duration = tags.duration;
    if (!track.bpm && tags.bpm)
        track.bpm = tags.bpm;
    if ((!track.key || track.key->isEmpty()) && !tags.key.isEmpty())
        track.key = tags.key;
    if (track.genre.isEmpty() && !tags.genre.isEmpty())
        track.genre = tags.genre;
}

qsizetype trackNumberLength(QStringView name, bool numberedFolder)
{
    const qsizetype size = name.size();
    qsizetype i = 0;
    while (i < size && isNameBlank(name.at(i)))
        ++i;
    // A side letter counts only in upper case, A to H, with a digit right behind it.
    const bool side = i + 1 < size && name.at(i) >= u'A' && name.at(i) <= u'H' && isAsciiDigit(name.at(i + 1));
    if (side)
        ++i;
    const qsizetype digitsStart = i;
    while (i < size && isAsciiDigit(name.at(i)))
        ++i;
    const qsizetype digits = i - digitsStart;
    // At most two digits after a side letter and three otherwise, so "1999 - Song" keeps its
    // number. A numbered folder lifts the limit for names without a side letter.
    if (digits < 1 || (digits > (side ? 2 : 3) && !(numberedFolder && !side)))
        return 0;
    const bool padded = !side && digits >= 2 && name.at(digitsStart) == u'0';

    enum class Separator { dash, dot, space } separator;
    const QStringView after = name.mid(i);
    // " - " must be tested before the single space, because it starts with one too.
    if (after.startsWith(u" - ")) {
        separator = Separator::dash;
        i += 3;
    } else if (after.startsWith(u". ")) {
        separator = Separator::dot;
        i += 2;
    } else if (after.startsWith(u' ')) {
        separator = Separator::space;
        i += 1;
    } else {
        return 0;
    }
    while (i < size && isNameBlank(name.at(i)))
        ++i;
    const QStringView rest = name.mid(i);
    // Also true for an empty rest, so a file called just "01 - " keeps its name.
    if (std::all_of(rest.begin(), rest.end(), isNameBlank))
        return 0;
    // Looks for a further " - " behind the number. "101 - Band - Song" has one and gives 6, while
    // "101 - Song" has none and gives 0.
    const bool artistFollows = rest.contains(u" - ");
    bool isNumber = false;
    switch (separator) {
    case Separator::dash: isNumber = artistFollows || (!side && (padded || digits <= 2)); break;
    case Separator::dot: isNumber = !side || artistFollows; break;
    case Separator::space:
        // A following artist does not help here: "50 Cent - In Da Club" starts with a name unless
        // the folder is numbered.
        isNumber = padded || (numberedFolder && !side);
        break;
    }
    return isNumber ? i : 0;
}

const QStringList &audioFileExtensions()
{
    static const QStringList extensions {QStringLiteral(".mp3"), QStringLiteral(".wav"),  QStringLiteral(".flac"),
                                         QStringLiteral(".aiff"), QStringLiteral(".aif"), QStringLiteral(".m4a"),
                                         QStringLiteral(".ogg"), QStringLiteral(".opus")};
    return extensions;
}

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    // The size test keeps a lone "/" from being chopped; its last component is then "".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

bool plainTextLess(const QString &a, const QString &b)
{
    const QString na = a.normalized(QString::NormalizationForm_C);
    const QString nb = b.normalized(QString::NormalizationForm_C);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na.size() && j < nb.size()) {
        // Comparing code points rather than UTF-16 units places characters beyond U+FFFF after all
        // others; their surrogates would sort before U+E000 to U+FFFF.
        const char32_t ca = codePointAt(na, i);
        const char32_t cb = codePointAt(nb, j);
        if (ca != cb)
            return ca < cb;
    }
    // A text that is the start of the other comes first, so "Deep" precedes "Deep House". Equal
    // texts give false, as sorting requires.
    return i == na.size() && j < nb.size();
}

QSet<QString> numberedFolders(const QStringList &paths)
{
    struct Count {
        qsizetype names = 0;
        qsizetype numbered = 0;
        qsizetype padded = 0;
    };
    QHash<QString, Count> counts;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const QString name = lastPathComponent(path);
        Count &count = counts[folderOfListed(path)];
        ++count.names;
        qsizetype digits = 0;
        while (digits < name.size() && isAsciiDigit(name.at(digits)))
            ++digits;
        // The name still has its underscores here, so "_" is tested beside the blanks. "01. Intro"
        // does not count as numbered, since a dot follows its digits.
        if (digits > 0 && digits < name.size() && (isNameBlank(name.at(digits)) || name.at(digits) == u'_')) {
            ++count.numbered;
            if (digits >= 2 && name.at(0) == u'0')
                ++count.padded;
        }
    }
    QSet<QString> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Three numbered names of five pass (6 > 5), two of four do not (4 > 4).
        if (it->padded >= 2 && it->numbered * 2 > it->names)
            out.insert(it.key());
    }
    return out;
}

TrackNameParts parseTrackFileName(const QString &path, bool numberedFolder)
{
    QString name = lastPathComponent(path);
    for (const QString &extension : audioFileExtensions()) {
        if (name.endsWith(extension, Qt::CaseInsensitive)) {
            name.chop(extension.size());
            break;
        }
    }
    // "_-_" and "_" become " - " and " " alike: one character for one.
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    // The number goes before the split, or it would become the artist.
    // "01_-_Oasis_-_Wonderwall.mp3" is "01 - Oasis - Wonderwall" by now; five characters are cut,
    // leaving the artist "Oasis" and the title "Wonderwall".
    name.remove(0, trackNumberLength(name, numberedFolder));
    // Further separators stay in the title: "A - B - C" gives the artist "A" and the title "B -
    // C".
    const qsizetype at = name.indexOf(QLatin1String(" - "));
    if (at < 0)
        return {trimmedOfSpacesAndTabs(name), QString()};
    return {trimmedOfSpacesAndTabs(name.mid(at + 3)), trimmedOfSpacesAndTabs(name.left(at))};
}

QList<RekordboxTrack> tracksOfListedPaths(const QStringList &listedPaths, ListedFolderPath folderPath,
                                          const TagReadProgress &progress, const ListedPathResolver &resolve)
{
    // Each distinct path is resolved and its tags read once.
    QStringList distinct;
    QHash<QString, qsizetype> indexOf;
    for (const QString &listed : listedPaths) {
        if (!indexOf.contains(listed)) {
            indexOf.insert(listed, distinct.size());
            distinct.append(listed);
        }
    }
    // A path that names no file here is read as none ("" reads no tags).
    QList<std::optional<QString>> usable;
    // `usable`, `readable` and `tags` run parallel to `distinct`, so one index from indexOf serves
    // them all. Each path must add exactly one entry to each list.
    QStringList readable;
    usable.reserve(distinct.size());
    readable.reserve(distinct.size());
    for (const QString &listed : std::as_const(distinct)) {
        usable.append(resolve ? resolve(listed) : std::optional<QString>(resolveTrackPath(listed)));
        readable.append(usable.constLast().value_or(QString()));
    }
    const QList<std::optional<AudioFileTags>> tags = readFileTagsOf(readable, progress);
    // Built from the paths as listed, not as resolved, because the lookup below uses the listed
    // folder.
    const QSet<QString> numbered = numberedFolders(distinct);
    QList<RekordboxTrack> tracks;
    tracks.reserve(listedPaths.size());
    for (const QString &listed : listedPaths) {
        const qsizetype at = indexOf.value(listed);
        RekordboxTrack track;
        if (namesTrack(tags.at(at))) {
            applyFileTags(track, *tags.at(at), true);
        } else {
            const TrackNameParts names = parseTrackFileName(listed, numbered.contains(folderOfListed(listed)));
            track.title = names.title;
            track.artist = names.artist;
            // Tags without a title still supply duration, BPM, key and genre; their artist is left
            // out in favour of the file name's.
            if (tags.at(at))
                applyFileTags(track, *tags.at(at), false);
        }
        track.contentId = listed;
        track.folderPath = folderPath == ListedFolderPath::resolved ? usable.at(at) : listed;
        tracks.append(std::move(track));
    }
    return tracks;
}

} // namespace jukora::librarysources
