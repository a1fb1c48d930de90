/*
 * Gives each DJ program and streaming service its stored, displayed and logged spelling, and turns
 * bridge errors into text for the DJ. The stored spelling is read and written through the one name
 * table in the header, so both directions stay in step, while the display and log names come from
 * switches of their own. DJBridgeError::description puts either the display name of a program or
 * the text the error carries into the localized sentence for its kind.
 */
#include "DJSoftwareTypes.h"

#include "model/LocalizedString.h"

namespace jukora::djsoftware {

std::optional<DJSoftwareType> djSoftwareTypeFromRaw(QStringView raw)
{
    // The zero value of the enumeration is rekordbox, so an unknown spelling has to leave through
    // nullopt; handing type back would pass it off as rekordbox.
    DJSoftwareType type {};
    if (!fromWire(raw, type))
        return std::nullopt;
    return type;
}

QString rawValue(DJSoftwareType type)
{
    return toWire(type);
}

QString displayName(DJSoftwareType type)
{
    switch (type) {
    case DJSoftwareType::rekordbox:
        return QStringLiteral("Rekordbox");
    case DJSoftwareType::serato:
        return QStringLiteral("Serato DJ");
    case DJSoftwareType::virtualDJ:
        return QStringLiteral("VirtualDJ");
    case DJSoftwareType::spotify:
        return QStringLiteral("Spotify");
    case DJSoftwareType::appleMusic:
        return QStringLiteral("Apple Music");
    }
    return QString();
}

// Differs from rawValue in capitals for two cases: virtualDJ against the stored "virtualdj",
// appleMusic against "applemusic". The two are not interchangeable, since reading a stored value
// is case-sensitive.
QString caseName(DJSoftwareType type)
{
    switch (type) {
    case DJSoftwareType::rekordbox:
        return QStringLiteral("rekordbox");
    case DJSoftwareType::serato:
        return QStringLiteral("serato");
    case DJSoftwareType::virtualDJ:
        return QStringLiteral("virtualDJ");
    case DJSoftwareType::spotify:
        return QStringLiteral("spotify");
    case DJSoftwareType::appleMusic:
        return QStringLiteral("appleMusic");
    }
    return QString();
}

QList<DJSoftwareType> allDJSoftwareTypes()
{
    return json::allCasesOf(kDJSoftwareTypeNames);
}

QString DJBridgeError::description() const
{
    const auto text = [](const char *key) { return localizedString(QString::fromLatin1(key)); };
    // m_software carries meaning for the first two kinds alone; withText fills it with rekordbox
    // for the others, so their sentences must be built from m_text.
    switch (m_kind) {
    case Kind::softwareNotAvailable:
        return text("dj_error_software_not_available").arg(displayName(m_software));
    case Kind::softwareRunning:
        return text("dj_error_software_running").arg(displayName(m_software));
    case Kind::playlistCreationFailed:
        return text("dj_error_playlist_creation_failed").arg(m_text);
    case Kind::trackNotFound:
        return text("dj_error_track_not_found").arg(m_text);
    case Kind::playlistNotFound:
        return text("dj_error_playlist_not_found").arg(m_text);
    case Kind::writeAccessDenied:
        return text("dj_error_write_access_denied").arg(m_text);
    case Kind::networkError:
        return text("dj_error_network").arg(m_text);
    case Kind::other:
        return m_text;
    }
    return m_text;
}

} // namespace jukora::djsoftware
