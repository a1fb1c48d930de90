/*
 * Maps import modes and sources to the fixed strings used for labels, stored tags and picker
 * icons, and maps raw strings back to their enum values. The reverse lookups compare against the
 * forward functions, so each raw string is spelled in one place. A new source needs a case in each
 * switch and an entry in kAllImportSources, or the reverse lookup will not find it.
 */
#include "ImportSource.h"

#include "model/LocalizedString.h"

namespace jukora::library {

QString rawValue(ImportMode mode)
{
    return mode == ImportMode::library ? QStringLiteral("library") : QStringLiteral("playlist");
}

std::optional<ImportMode> importModeFromRaw(const QString &raw)
{
    // The comparison is exact and case-sensitive: "playlist" gives the mode, "Playlist" gives
    // nothing.
    for (ImportMode mode : {ImportMode::library, ImportMode::playlist}) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString labelKey(ImportMode mode)
{
    return mode == ImportMode::library ? QStringLiteral("import_mode_library") : QStringLiteral("import_mode_playlist");
}

QString rawValue(ImportSource source)
{
    switch (source) {
    case ImportSource::rekordbox: return QStringLiteral("Rekordbox");
    case ImportSource::serato: return QStringLiteral("Serato");
    case ImportSource::virtualDJ: return QStringLiteral("VirtualDJ");
    case ImportSource::iTunes: return QStringLiteral("Music.app");
    case ImportSource::spotify: return QStringLiteral("Spotify");
    case ImportSource::appleMusic: return QStringLiteral("Apple Music");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new source is left out of the switch.
    return {};
}

std::optional<ImportSource> importSourceFromRaw(const QString &raw)
{
    // Takes the label form, not the tag form: "VirtualDJ" is found, while "virtualdj" ends in
    // nullopt.
    for (ImportSource source : kAllImportSources) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

QString sourceLabel(ImportSource source)
{
    // Only this source has a translated label; its raw value stays "Music.app" in every language,
    // so importSourceFromRaw cannot read the translated one back.
    if (source == ImportSource::iTunes)
        return localizedString(QStringLiteral("import_source_music_library"));
    return rawValue(source);
}

QString sourceValue(ImportSource source)
{
    // These tags are separate from the labels, not lower-cased copies: iTunes is "itunes" here but
    // "Music.app" as raw value, and Apple Music loses its space.
    switch (source) {
    case ImportSource::rekordbox: return QStringLiteral("rekordbox");
    case ImportSource::serato: return QStringLiteral("serato");
    case ImportSource::virtualDJ: return QStringLiteral("virtualdj");
    case ImportSource::iTunes: return QStringLiteral("itunes");
    case ImportSource::spotify: return QStringLiteral("spotify");
    case ImportSource::appleMusic: return QStringLiteral("applemusic");
    }
    return {};
}

QString pickerSymbol(ImportSource source)
{
    switch (source) {
    case ImportSource::rekordbox: return QStringLiteral("externaldrive");
    case ImportSource::serato: return QStringLiteral("s.circle");
    case ImportSource::virtualDJ: return QStringLiteral("v.circle");
    case ImportSource::iTunes: return QStringLiteral("music.quarternote.3");
    case ImportSource::spotify: return QStringLiteral("music.note.list");
    case ImportSource::appleMusic: return QStringLiteral("apple.logo");
    }
    return {};
}

bool isStreamingSource(ImportSource source)
{
    return source == ImportSource::spotify || source == ImportSource::appleMusic;
}

} // namespace jukora::library
