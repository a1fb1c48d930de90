#pragma once

// What a track's audio file says about itself (its tags, read with TagLib),
// and what its file name says when the file cannot be read. Every reader of
// a track list that names files (Serato crates, M3U files, VirtualDJ lists
// and database) goes through these, for the import and for matching alike,
// so a file's tags win wherever the file is readable and a file name is read
// by one rule.

#include "model/RekordboxTrack.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace jukora::librarysources {

// The tags of one audio file. Texts are empty where the file has no such tag.
struct AudioFileTags {
    QString title;
    QString artist;
    qint64 duration = 0; // whole seconds; 0 when unknown
    std::optional<double> bpm;
    QString key; // the tagger's own notation ("8A", "Am", ...)
    QString genre;
    bool operator==(const AudioFileTags &) const = default;
};

// The tags of the audio file at `path`; nothing when it is no regular file
// (links are followed, so a FIFO or device a list names never blocks) or
// TagLib cannot read it. Audio properties are read at "fast" accuracy for
// the duration.
std::optional<AudioFileTags> readFileTags(const QString &path);

// Called with how many files are done and how many there are in all. It
// runs on the tag workers, possibly on two at once and then not in order, so
// a receiver keeps the highest count it saw.
using TagReadProgress = std::function<void(qsizetype done, qsizetype total)>;

// The tags of many files, answers in the order of `paths`, a path named
// twice read once. The files are read on workers of their own (never the
// global pool, so a caller on the global pool cannot starve it); the caller
// blocks until all are read, so call it from a worker. `progress` is told
// about every hundredth of the files and at the end. Once the application
// object ends, the files not read yet give none: a quit waits only for those
// being read.
QList<std::optional<AudioFileTags>> readFileTagsOf(const QStringList &paths, const TagReadProgress &progress = {});

// Whether the tags name the track: a file without a title tag is named by
// its file name, and an artist tag alone is not used.
inline bool namesTrack(const std::optional<AudioFileTags> &tags) { return tags && !tags->title.isEmpty(); }

// Fills what a track's list left open from its file's tags: duration, BPM,
// key and genre where the track has none; title and artist too when `names`
// is set.
void applyFileTags(RekordboxTrack &track, const AudioFileTags &tags, bool names);

// How many characters at the start of a file name (underscores already read
// as spaces) are a track number with its separator and the blanks after it;
// 0 when it starts with none. A track number is never an artist:
// - "01 - ", "1 - ", "12 - ": one or two digits, or more with a leading zero,
//   before " - "; three digits without a leading zero ("311 - Amber") only
//   when an "artist - title" still follows;
// - "01. ", "1. ": digits before ". ";
// - "01 ": a number with a leading zero before a space; "3 Doors Down" and
//   "50 Cent" are names;
// - a record side's "A1 - " or "B2. " only when an "artist - title" follows
//   ("A1 - Caught in the Middle" is the band).
// In a folder that numbers its files (numberedFolders), a number of any
// digits before a space is a track number too: "10 Guns N' Roses - …" beside
// "09 Oasis - …". Nothing is cut when no text would be left.
qsizetype trackNumberLength(QStringView spacedName, bool numberedFolder = false);

// The folders (a path up to its last "/") whose listed files are numbered:
// more than half of the distinct file names listed from the folder begin with
// digits and a blank (or "_"), and at least two of those numbers have a
// leading zero ("50 Cent" and "01 Intro" number no folder).
QSet<QString> numberedFolders(const QStringList &paths);

// The audio file extensions a file name drops, with their dot, in lower
// case; a name's extension is compared in any case.
const QStringList &audioFileExtensions();

// The last part of a path ("/" at its end ignored).
QString lastPathComponent(const QString &path);

// Plain text order of names: both texts in canonical composition (NFC),
// then compared by Unicode code point (upper case before lower case, digits
// one by one).
bool plainTextLess(const QString &a, const QString &b);

// Title and artist of a track known only by its file path: the file name
// without its audio extension (audioFileExtensions, one at the end) and a
// leading track number, split at the first " - " (underscores are spaces, so
// "_-_" counts as one); without a separator the whole name is the title.
// Both trimmed of spaces and tabs; line breaks stay. `numberedFolder` as for
// trackNumberLength.
struct TrackNameParts {
    QString title;
    QString artist;
    bool operator==(const TrackNameParts &) const = default;
};
TrackNameParts parseTrackFileName(const QString &path, bool numberedFolder = false);

// What becomes of a listed path's folder path: the path as the list wrote it,
// or the path made usable here (the resolver's; none when it finds no file).
enum class ListedFolderPath { asListed, resolved };

// Where the file a list names lies here; nothing when the list's path names
// no file here.
using ListedPathResolver = std::function<std::optional<QString>(const QString &listed)>;

// The tracks of paths as a list names them, in list order: each distinct
// path made usable here (by `resolve`, else resolveTrackPath) and its file's
// tags read once (on the tag workers); title, artist, duration, BPM, key and
// genre from the tags when they name the track, else title and artist from
// the file name (numberedFolders of the list) and the rest from the tags
// where the file has them. The path as listed is the content id. Blocks while
// the tags are read: call it from a worker.
QList<RekordboxTrack> tracksOfListedPaths(const QStringList &listedPaths, ListedFolderPath folderPath,
                                          const TagReadProgress &progress = {}, const ListedPathResolver &resolve = {});

} // namespace jukora::librarysources
