#pragma once

// Serato's crates: the crate files of a "SubCrates" folder as playlist nodes,
// and the tracks a crate lists, for the import and for matching alike.

#include "librarysources/TrackFiles.h"
#include "model/RekordboxTrack.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::librarysources {

// The crates of a "SubCrates" folder as playlist nodes: "%%" in a crate's
// name makes folders, each listed once, before the first crate inside it.
// A folder that cannot be listed gives no node.
QList<RekordboxPlaylist> listSeratoCrates(const QString &crateFolder);

// The tracks a crate lists, in crate order: the path as written (controls
// trimmed) as content id, the path made usable here as folder path, names
// and the rest from the file (tracksOfListedPaths). An unreadable crate, or
// one that is no regular file, gives no track.
QList<RekordboxTrack> readSeratoCrate(const QString &cratePath, const TagReadProgress &progress = {});
// The all-tracks entry: every listed crate's tracks in crate order, a path
// that several crates list taken (and read) once.
QList<RekordboxTrack> readAllSeratoCrates(const QStringList &cratePaths, const TagReadProgress &progress = {});

// The tracks of one crate file for matching: content id and folder path both
// the path as stored (a crate's own form, written back as it was read).
// Empty when the crate is unreadable. Blocks while the tags are read on their
// workers: call it from a worker.
QList<RekordboxTrack> parseCrateTracks(const QString &cratePath);
// The tracks of every ".crate" file directly in the Serato folder's crate
// folder, in listing order, as parseCrateTracks reads them; nothing when the
// crate folder is missing or cannot be listed.
std::optional<QList<RekordboxTrack>> seratoLibraryTracks(const QString &seratoFolder);

} // namespace jukora::librarysources
