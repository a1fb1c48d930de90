import QtQuick
import Jukora.Ui

// The palette Qt's own controls draw with (switch and check box labels, text
// fields, buttons, menus, pop-ups and switches), for both themes. A window
// holds one: ThemePalette { palette: window.palette }. (Busy indicators are
// Spinners, drawn in the theme's link colour.)
//
// The light theme keeps the style's own palette except where noted; the dark
// theme has its own. In both:
//  - a switch's track reaches 3:1 against the theme's backgrounds and bars:
//    on in the accent colour ("dark"), off in a grey ("midlight", also the
//    outline of an OutlineButton), the handle in the window colour; the
//    handle stands out of the track, so its outline ("mid", also the edge of
//    check boxes and radio buttons) reaches 3:1 against the window colour;
//  - "dark" is also the background of highlighted buttons, under white text
//    ("brightText"), so it keeps 4.5:1 with white;
//  - a disabled control looks disabled: its texts and its accent are dimmed
//    (the disabled colour group).
// The colours are written in one go, the disabled group after the rest (a
// colour set for the whole palette is set for every group), whenever the
// theme changes. The style's own colours are read before the first write,
// which may come before this object is completed: a Binding that sets
// Theme.dark while the window is being made changes the theme first.
QtObject {
    id: root
    required property var palette
    readonly property bool active: Theme.dark

    // The tables hold the theme's colours as literals (Theme's colours of the
    // other theme may not have changed yet when the theme changes).
    // What the light theme changes in the style's light palette.
    readonly property var lightColors: ({
        button: "#F0F0F3",
        placeholderText: "#6E6E73",
        dark: Theme.accent,
        midlight: "#7C7C80",
        mid: "#86868B"
    })
    readonly property var lightDisabled: ({
        windowText: "#A1A1A6",
        text: "#A1A1A6",
        buttonText: "#A1A1A6",
        brightText: "#EDE7FB",
        dark: "#C9B6F5",
        midlight: "#D1D1D6"
    })
    readonly property var darkColors: ({
        window: "#1E1E1E",
        windowText: "#FFFFFF",
        base: "#2C2C2E",
        alternateBase: "#252526",
        text: "#FFFFFF",
        placeholderText: "#AEAEB2",
        button: "#2E2E31",
        buttonText: "#FFFFFF",
        brightText: "#FFFFFF",
        highlight: Theme.accent,
        highlightedText: "#FFFFFF",
        light: "#636366",
        midlight: "#7C7C80",
        mid: "#76767B",
        dark: "#8A4FF5",
        shadow: "#000000",
        toolTipBase: "#3A3A3C",
        toolTipText: "#FFFFFF",
        link: "#A78BFA"
    })
    readonly property var darkDisabled: ({
        windowText: "#6E6E73",
        text: "#6E6E73",
        buttonText: "#6E6E73",
        brightText: "#A1A1A6",
        button: "#262628",
        dark: "#4A3A70",
        midlight: "#48484A"
    })

    // The style's own palette, read before anything is written: the light
    // theme goes back to it.
    property var styleColors: ({})
    property var styleDisabled: ({})

    property bool styleRead: false

    function readStyle() {
        const roles = Object.keys(darkColors).concat(Object.keys(darkDisabled))
        const own = {}
        const ownDisabled = {}
        // As text: a colour read from the palette would follow later writes.
        for (const role of roles) {
            own[role] = palette.active[role].toString()
            ownDisabled[role] = palette.disabled[role].toString()
        }
        styleColors = own
        styleDisabled = ownDisabled
        styleRead = true
    }

    function apply() {
        if (!palette)
            return
        if (!styleRead)
            readStyle()
        const dark = active
        const all = dark ? darkColors : lightColors
        const disabled = dark ? darkDisabled : lightDisabled
        if (!dark) {
            for (const role in styleColors)
                palette[role] = styleColors[role]
            for (const role in styleDisabled)
                palette.disabled[role] = styleDisabled[role]
        }
        for (const role in all)
            palette[role] = all[role]
        for (const role in disabled)
            palette.disabled[role] = disabled[role]
    }

    onActiveChanged: apply()
    Component.onCompleted: apply()
}
