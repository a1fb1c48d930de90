#include "DJSoftwareTypes.h"

namespace jukora::djsoftware {

std::optional<DJSoftwareType> djSoftwareTypeFromRaw(QStringView raw)
{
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
    switch (m_kind) {
    case Kind::softwareNotAvailable:
        return displayName(m_software) + QStringLiteral(" ist nicht verfügbar oder nicht konfiguriert.");
    case Kind::softwareRunning: {
        const QString name = displayName(m_software);
        return name + QStringLiteral(" ist geöffnet. Bitte schließe ") + name + QStringLiteral(" vor Schreiboperationen.");
    }
    case Kind::playlistCreationFailed:
        return QStringLiteral("Playlist konnte nicht erstellt werden: ") + m_text;
    case Kind::trackNotFound:
        return QStringLiteral("Track nicht in der DJ-Software gefunden (ID: ") + m_text + QLatin1Char(')');
    case Kind::playlistNotFound:
        return QStringLiteral("Playlist nicht in der DJ-Software gefunden (ID: ") + m_text + QLatin1Char(')');
    case Kind::writeAccessDenied:
        return QStringLiteral("Kein Schreibzugriff auf DJ-Software: ") + m_text;
    case Kind::networkError:
        return QStringLiteral("Verbindungsfehler zur DJ-Software: ") + m_text;
    case Kind::other:
        return m_text;
    }
    return m_text;
}

} // namespace jukora::djsoftware
