#include "TrackFiles.h"

#include <QFile>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <atomic>
#include <cmath>

namespace jukora::librarysources {

namespace {

// The workers that read audio file tags, and nothing else. A list is read on
// the global pool and waits there for its tags: were the tags read on the
// global pool too, every one of its threads could end up waiting for work
// that no free thread is left to run (one core, or overlapping loads).
// Nothing run here waits for other pool work, so its callers always finish.
Q_GLOBAL_STATIC(QThreadPool, tagReadPool)

QString textOf(const TagLib::String &text)
{
    return QString::fromStdWString(text.toWString());
}

// The first value of the first of the keys the file has, trimmed.
QString propertyText(const TagLib::PropertyMap &properties, std::initializer_list<const char *> keys)
{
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

bool isNameBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// White space as file names may carry it: space separators and tabs, not
// line breaks.
QString trimmedOfNameBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isNameBlank(text.at(begin)))
        ++begin;
    while (end > begin && isNameBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

std::optional<AudioFileTags> readFileTags(const QString &path)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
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
    const TagLib::PropertyMap properties = ref.file()->properties();
    tags.bpm = bpmOf(propertyText(properties, {"BPM"}));
    tags.key = propertyText(properties, {"INITIALKEY", "KEY"});
    return tags;
}

QList<std::optional<AudioFileTags>> readFileTagsOf(const QStringList &paths, const TagReadProgress &progress)
{
    QStringList distinct;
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
    const qsizetype step = std::max<qsizetype>(1, total / 100);
    std::atomic<qsizetype> done {0};
    const QList<std::optional<AudioFileTags>> read = QtConcurrent::blockingMapped<QList<std::optional<AudioFileTags>>>(
        tagReadPool(), distinct, [&](const QString &path) {
            std::optional<AudioFileTags> tags = readFileTags(path);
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

qsizetype trackNumberLength(QStringView name)
{
    const qsizetype size = name.size();
    qsizetype i = 0;
    while (i < size && isNameBlank(name.at(i)))
        ++i;
    const bool side = i + 1 < size && name.at(i) >= u'A' && name.at(i) <= u'H' && isAsciiDigit(name.at(i + 1));
    if (side)
        ++i;
    const qsizetype digitsStart = i;
    while (i < size && isAsciiDigit(name.at(i)))
        ++i;
    const qsizetype digits = i - digitsStart;
    if (digits < 1 || digits > (side ? 2 : 3))
        return 0;
    const bool padded = !side && digits >= 2 && name.at(digitsStart) == u'0';

    enum class Separator { dash, dot, space } separator;
    const QStringView after = name.mid(i);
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
    if (trimmedOfNameBlanks(rest).isEmpty())
        return 0;
    const bool artistFollows = rest.contains(u" - ");
    bool isNumber = false;
    switch (separator) {
    case Separator::dash: isNumber = artistFollows || (!side && (padded || digits <= 2)); break;
    case Separator::dot: isNumber = !side || artistFollows; break;
    case Separator::space: isNumber = padded; break;
    }
    return isNumber ? i : 0;
}

TrackNameParts parseTrackFileName(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    static const QLatin1String extensions[] = {QLatin1String(".mp3"), QLatin1String(".wav"), QLatin1String(".flac"),
                                               QLatin1String(".aiff"), QLatin1String(".aif"), QLatin1String(".m4a"),
                                               QLatin1String(".ogg")};
    for (const QLatin1String extension : extensions) {
        if (name.endsWith(extension, Qt::CaseInsensitive)) {
            name.chop(extension.size());
            break;
        }
    }
    // "_-_" and "_" become " - " and " " alike: one character for one.
    QString spaced = name.replace(QLatin1Char('_'), QLatin1Char(' '));
    spaced.remove(0, trackNumberLength(spaced));
    QStringList parts = spaced.split(QLatin1String(" - "), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return {trimmedOfNameBlanks(spaced), QString()};
    const QString artist = trimmedOfNameBlanks(parts.takeFirst());
    return {trimmedOfNameBlanks(parts.join(QLatin1String(" - "))), artist};
}

} // namespace jukora::librarysources
