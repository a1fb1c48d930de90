#pragma once

#include <QString>

#include <optional>

namespace jukora::library {

// What an import produces: all chosen tracks in one server library, or one
// server playlist per chosen playlist.
enum class ImportMode { library, playlist };

// Where the tracks of an import come from, in the order the source picker
// lists them.
enum class ImportSource { rekordbox, serato, virtualDJ, iTunes, spotify, appleMusic };

inline constexpr ImportSource kAllImportSources[] = {ImportSource::rekordbox, ImportSource::serato,
                                                     ImportSource::virtualDJ, ImportSource::iTunes,
                                                     ImportSource::spotify,   ImportSource::appleMusic};

QString rawValue(ImportMode mode);
std::optional<ImportMode> importModeFromRaw(const QString &raw);
QString labelKey(ImportMode mode);

// The label the DJ sees, also the default name of a new library ("Music.app").
QString rawValue(ImportSource source);
std::optional<ImportSource> importSourceFromRaw(const QString &raw);
// The lower-case value uploaded tracks and created playlists carry ("virtualdj").
QString sourceValue(ImportSource source);
QString pickerSymbol(ImportSource source);
// What the DJ reads for a source, also the default name of a new library: the
// programs' and services' names; the music library, read from its XML export
// on this system, in the interface language.
QString sourceLabel(ImportSource source);
// Spotify and Apple Music bring their own match screens instead of the
// playlist browser.
bool isStreamingSource(ImportSource source);

} // namespace jukora::library
