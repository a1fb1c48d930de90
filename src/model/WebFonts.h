#pragma once

// The fonts of the pages guests and viewers see (ad cards, the stream
// overlay), served by this computer from Debian's font packages under the
// relative path /fonts/<file>: a venue may have no internet, and a guest's
// phone is sent to no third party. A design names its family as it always
// did ("Space Grotesk"); where Debian has no such font, the nearest one it has
// is served under that name.

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace jukora {

// Where the fonts are served: "/fonts/" + the file's name.
inline constexpr auto kWebFontPath = "/fonts/";

struct WebFontFile {
    const char *family; // the CSS family a design names
    int weight;         // its CSS weight
    const char *name;   // the file's name under kWebFontPath
    const char *path;   // where its Debian package installs it
    const char *mime;   // "font/otf" or "font/ttf"
};

std::span<const WebFontFile> webFontFiles();

// The @font-face rules of the families, each face from kWebFontPath; a
// family without a served file adds nothing (the page's fallback applies).
QString webFontFaces(const QStringList &families);

// The file served under kWebFontPath + name; nothing for any other name.
const WebFontFile *webFontFile(QStringView name);

} // namespace jukora
