import QtQuick

// The compact window's own look, dark or light whatever the main window shows.
QtObject {
    property bool dark: true

    readonly property color background: dark ? "#1C1C1E" : "#F2F2F7"
    readonly property color primaryText: dark ? "#FFFFFF" : "#1C1C1E"
    readonly property color secondaryText: dark ? "#AEAEB2" : "#6C6C70"
    readonly property color tertiaryText: dark ? "#636366" : "#AEAEB2"
    readonly property color divider: dark ? "#3A3A3C" : "#D1D1D6"
    readonly property color quaternaryFill: dark ? "#3A3A3C" : "#E5E5EA"
    // The ground of a text field, and its edge.
    readonly property color fieldBackground: dark ? "#2C2C2E" : "#FFFFFF"
    readonly property color fieldBorder: dark ? "#636366" : "#AEAEB2"
    readonly property color accent: "#0A84FF"
    readonly property color blue: "#0A84FF"
    readonly property color red: "#FF3B30"
    readonly property color orange: "#FF9500"
    readonly property color green: "#34C759"
    readonly property color purple: "#AF52DE"

    // Row n of every tab: the alternating content backgrounds.
    function rowBackground(n) {
        return dark ? (n % 2 === 0 ? "#1E1E20" : "#262628") : (n % 2 === 0 ? "#FFFFFF" : "#F4F4F5")
    }
}
