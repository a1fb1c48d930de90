pragma Singleton
import QtQuick

// Colours and type sizes of the shell. `dark` follows the appearance setting.
QtObject {
    property bool dark: false

    readonly property color accent: "#7C3AED"
    readonly property color red: "#FF3B30"
    readonly property color orange: "#FF9500"
    readonly property color green: "#34C759"
    readonly property color purple: "#AF52DE"
    readonly property color yellow: "#FFCC00"
    readonly property color grey: "#8E8E93"
    readonly property color blue: "#007AFF"
    readonly property color teal: "#30B0C7"
    readonly property color pink: "#FF2D55"

    readonly property color background: dark ? "#1E1E1E" : "#FFFFFF"
    readonly property color sidebarBackground: dark ? "#252526" : "#F2F2F7"
    readonly property color barMaterial: dark ? "#2C2C2E" : "#E9E9EE"
    readonly property color primaryText: dark ? "#FFFFFF" : "#1C1C1E"
    readonly property color secondaryText: dark ? "#AEAEB2" : "#6C6C70"
    readonly property color tertiaryText: dark ? "#636366" : "#AEAEB2"
    readonly property color divider: dark ? "#3A3A3C" : "#D1D1D6"
    readonly property color selection: dark ? "#3A3A5C" : "#DCD3F5"

    readonly property int caption2: 10
    readonly property int caption: 11
    readonly property int body: 13
    readonly property int callout: 12
    readonly property int title2: 17

    // A colour named by its role, as C++ view classes hand it over
    // ("green", "secondary", …); an unknown role gives the secondary text colour.
    function roleColor(role) {
        switch (role) {
        case "green": return green
        case "teal": return teal
        case "pink": return pink
        case "orange": return orange
        case "blue": return blue
        case "red": return red
        case "purple": return purple
        case "yellow": return yellow
        default: return secondaryText
        }
    }
}
