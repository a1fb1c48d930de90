import QtQuick
import Jukora.CDJLink
import Jukora.AppServices

// The Pro DJ Link section inside the settings screen: the link source's own
// section, given the settings record and the running source.
CDJLibrarySettingsSection {
    source: CDJSource
}
