/*
 * Maps the font families that designs name to font files installed on this computer. One constant
 * table drives everything: webFontFaces() writes CSS rules whose URLs end in a row's served name,
 * and webFontFile() finds the row again from that name when it is requested. A new face therefore
 * needs only a new row, and both sides pick it up.
 */
#include "WebFonts.h"

namespace jukora {

namespace {

// Families Debian 12 packages as they are named: Inter (fonts-inter), Sora
// (fonts-sora), Bebas Neue (fonts-bebas-neue), Courier Prime
// (fonts-courier-prime). The others are the nearest Debian has: Manrope
// (fonts-manrope) for the geometric and grotesque sans faces, Sora for the
// technical display faces, Bebas Neue for the condensed one, Courier Prime
// for the typewriter, Comic Neue (fonts-comic-neue) for the drawn ones and
// DejaVu Sans Mono (fonts-dejavu-core) for the pixel and terminal faces.
constexpr auto kInterRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
constexpr auto kInterLight = "/usr/share/fonts/opentype/inter/Inter-Light.otf";
constexpr auto kInterBold = "/usr/share/fonts/opentype/inter/Inter-Bold.otf";
constexpr auto kManropeRegular = "/usr/share/fonts/truetype/manrope/Manrope-Regular.ttf";
constexpr auto kManropeBold = "/usr/share/fonts/truetype/manrope/Manrope-Bold.ttf";
constexpr auto kSoraRegular = "/usr/share/fonts/opentype/sora/Sora-Regular.otf";
constexpr auto kSoraBold = "/usr/share/fonts/opentype/sora/Sora-Bold.otf";
constexpr auto kBebas = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf";
// The spaces are part of the installed file's name. They never reach a URL, because the CSS uses
// the hyphenated name from the table.
constexpr auto kCourierPrime = "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf";
constexpr auto kCourierPrimeBold = "/usr/share/fonts/opentype/courier-prime/Courier Prime Bold.otf";
constexpr auto kComicBold = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf";
constexpr auto kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr auto kMonoBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// The type must fit the file in the row's path, as must the extension of the served name.
constexpr auto kOtf = "font/otf";
constexpr auto kTtf = "font/ttf";

// Served names must be unique, since the lookup stops at the first match, while paths may repeat:
// Space Grotesk and Montserrat share the Manrope files. The weight is the one the CSS declares,
// not necessarily that of the file, so Bangers at 400 comes from ComicNeue-Bold.
constexpr WebFontFile kFiles[] = {
    {"Inter", 300, "inter-300.otf", kInterLight, kOtf},
    {"Inter", 400, "inter-400.otf", kInterRegular, kOtf},
    {"Inter", 700, "inter-700.otf", kInterBold, kOtf},
    {"Space Grotesk", 400, "space-grotesk-400.ttf", kManropeRegular, kTtf},
    {"Space Grotesk", 700, "space-grotesk-700.ttf", kManropeBold, kTtf},
    {"Montserrat", 400, "montserrat-400.ttf", kManropeRegular, kTtf},
    {"Montserrat", 700, "montserrat-700.ttf", kManropeBold, kTtf},
    {"Sora", 400, "sora-400.otf", kSoraRegular, kOtf},
    {"Sora", 700, "sora-700.otf", kSoraBold, kOtf},
    {"Orbitron", 400, "orbitron-400.otf", kSoraRegular, kOtf},
    {"Orbitron", 700, "orbitron-700.otf", kSoraBold, kOtf},
    {"Exo 2", 400, "exo-2-400.otf", kSoraRegular, kOtf},
    {"Exo 2", 700, "exo-2-700.otf", kSoraBold, kOtf},
    {"Rajdhani", 400, "rajdhani-400.otf", kBebas, kOtf},
    {"Bebas Neue", 400, "bebas-neue-400.otf", kBebas, kOtf},
    {"Courier Prime", 400, "courier-prime-400.otf", kCourierPrime, kOtf},
    {"Courier Prime", 700, "courier-prime-700.otf", kCourierPrimeBold, kOtf},
    {"Special Elite", 400, "special-elite-400.otf", kCourierPrime, kOtf},
    {"Bangers", 400, "bangers-400.otf", kComicBold, kOtf},
    {"Permanent Marker", 400, "permanent-marker-400.otf", kComicBold, kOtf},
    {"Press Start 2P", 400, "press-start-2p-400.ttf", kMonoBold, kTtf},
    {"VT323", 400, "vt323-400.ttf", kMono, kTtf},
};

} // namespace

// The span points into the constant table, so it stays valid for the whole run and nothing has to
// be freed.
std::span<const WebFontFile> webFontFiles()
{
    return kFiles;
}

// Rules follow the order of the given families and, within a family, that of the table. Names must
// match exactly, including case, and a family listed twice gets its rules twice.
QString webFontFaces(const QStringList &families)
{
    QString css;
    for (const QString &family : families) {
        for (const WebFontFile &file : kFiles) {
            if (family != QLatin1String(file.family))
                continue;
            // "Space Grotesk" gives two rules, for 400 and 700, the first loading
            // /fonts/space-grotesk-400.ttf. Names go between single quotes without escaping, so a
            // table entry must not contain an apostrophe. With swap, the browser shows the text in
            // a fallback font until the file has loaded.
            css += QStringLiteral("@font-face{font-family:'") + QLatin1String(file.family)
                + QStringLiteral("';font-weight:") + QString::number(file.weight) + QStringLiteral(";src:url('")
                + QLatin1String(kWebFontPath) + QLatin1String(file.name) + QStringLiteral("');font-display:swap}\n");
        }
    }
    return css;
}

// The requested name is only compared with the table and never becomes part of a disk path; the
// path comes from the matching row. The result points into the table, so the caller must not
// delete it.
const WebFontFile *webFontFile(QStringView name)
{
    for (const WebFontFile &file : kFiles) {
        if (name == QLatin1String(file.name))
            return &file;
    }
    return nullptr;
}

} // namespace jukora
