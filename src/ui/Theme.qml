pragma Singleton
import QtQuick

// Colours and type sizes of the shell. `dark` follows the appearance setting.
QtObject {
    property bool dark: false

    // The named colours serve as text on the theme's backgrounds and as
    // backgrounds under white text: each theme has the shade that reads at
    // 4.5:1 both ways (the screen checks of tests/app measure it).
    readonly property color accent: "#7C3AED"
    // Accent-coloured text (links, chosen items) on the theme's backgrounds.
    readonly property color link: dark ? "#B59CFB" : "#6D28D9"
    readonly property color red: dark ? "#FF6961" : "#CC0014"
    readonly property color orange: dark ? "#FF9F0A" : "#9A3000"
    readonly property color green: dark ? "#30D158" : "#1B7430"
    readonly property color purple: dark ? "#DA8FFF" : "#8944AB"
    // Backgrounds under white text (badges, chosen cards, filled buttons):
    // the deeper shade in both themes.
    readonly property color fillRed: "#D70015"
    readonly property color fillOrange: "#9A3000"
    readonly property color fillGreen: "#1E7B34"
    readonly property color fillBlue: "#0040DD"
    readonly property color fillPurple: "#8944AB"
    readonly property color yellow: "#FFCC00"
    readonly property color grey: "#8E8E93"
    readonly property color blue: dark ? "#409CFF" : "#0040DD"
    readonly property color teal: dark ? "#5AC8F5" : "#00748A"
    readonly property color pink: dark ? "#FF6482" : "#D30F45"

    readonly property color background: dark ? "#1E1E1E" : "#FFFFFF"
    readonly property color sidebarBackground: dark ? "#252526" : "#F2F2F7"
    readonly property color barMaterial: dark ? "#2C2C2E" : "#E9E9EE"
    readonly property color primaryText: dark ? "#FFFFFF" : "#1C1C1E"
    // Secondary and tertiary texts keep a contrast of 4.5:1 on the backgrounds
    // and bars of their theme (the screen checks of tests/app measure it).
    readonly property color secondaryText: dark ? "#AEAEB2" : "#5F5F64"
    readonly property color tertiaryText: dark ? "#98989D" : "#6E6E73"
    readonly property color divider: dark ? "#3A3A3C" : "#D1D1D6"
    // Chosen rows: the secondary text keeps 4.5:1 on them too.
    readonly property color selection: dark ? "#3A3A5C" : "#DED6F6"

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
