#pragma once

// Serato's crates: the crate files of a "SubCrates" folder as playlist nodes,
// and the tracks a crate lists, for the import and for matching alike.

#include "librarysources/TrackFiles.h"
#include "librarysources/VolumeRoots.h"
#include "model/RekordboxTrack.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::librarysources {

// The crates of a "SubCrates" folder as playlist nodes: "%%" in a crate's
// name makes folders, each listed once, before the first crate inside it.
// A crate's track count is the number of paths it lists (0 when it cannot
// be read). A folder that cannot be listed gives no node.
QList<RekordboxPlaylist> listSeratoCrates(const QString &crateFolder);

// Where a path a crate lists lies here. Serato names a file relative to the
// root of the volume that holds the crate's "_Serato_" folder: the mount
// point of `crateFolder`, the folder holding the crate (volumeRootOf
// `mountPoints`; its "_Serato_" folder is on the same volume), and "/" when the
// file is not there (a home folder on a volume of its own). A path with a
// leading "/" is taken as it stands (resolveTrackPath). Nothing when no file
// exists at the path found: a path is never made up.
std::optional<QString> resolveCratePath(const QString &listed, const QString &crateFolder,
                                        const QStringList &mountPoints);

// The tracks a crate lists, in crate order: the path as written (controls
// trimmed) as content id, the path resolved here (resolveCratePath with the
// system's mount points) as folder path, none when it names no file; names
// and the rest from the file (tracksOfListedPaths). An unreadable crate, or
// one that is no regular file, gives no track.
QList<RekordboxTrack> readSeratoCrate(const QString &cratePath, const TagReadProgress &progress = {});
// The all-tracks entry: every listed crate's tracks in crate order, a path
// that several crates list taken (and read) once.
QList<RekordboxTrack> readAllSeratoCrates(const QStringList &cratePaths, const TagReadProgress &progress = {});

// The tracks of one crate file for matching: content id and folder path both
// the path as stored (a crate's own form, written back as it was read); the
// tags are read from the file resolveCratePath finds.
// Empty when the crate is unreadable. Blocks while the tags are read on their
// workers: call it from a worker.
QList<RekordboxTrack> parseCrateTracks(const QString &cratePath);
// The tracks of every ".crate" file directly in the Serato folder's crate
// folder, in listing order, as parseCrateTracks reads them; nothing when the
// crate folder is missing or cannot be listed.
std::optional<QList<RekordboxTrack>> seratoLibraryTracks(const QString &seratoFolder);

} // namespace jukora::librarysources
