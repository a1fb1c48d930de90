import QtQuick
import Jukora.Ui

// The palette Qt's own controls draw with (switch and check box labels, text
// fields, buttons, menus, pop-ups), made to follow the dark theme. A window
// holds one: ThemePalette { palette: window.palette }. In the light theme the
// style's own light palette stays.
QtObject {
    id: root
    required property var palette
    readonly property bool active: Theme.dark

    property list<QtObject> bindings: [
        Binding { target: root.palette; property: "window"; value: Theme.background; when: root.active },
        Binding { target: root.palette; property: "windowText"; value: Theme.primaryText; when: root.active },
        Binding { target: root.palette; property: "base"; value: "#2C2C2E"; when: root.active },
        Binding { target: root.palette; property: "alternateBase"; value: Theme.sidebarBackground; when: root.active },
        Binding { target: root.palette; property: "text"; value: Theme.primaryText; when: root.active },
        // Placeholders readable in both themes.
        Binding { target: root.palette; property: "placeholderText"; value: Theme.dark ? Theme.secondaryText : Theme.tertiaryText },
        // Buttons light enough in the light theme for red and blue labels.
        Binding { target: root.palette; property: "button"; value: "#F0F0F3"; when: !root.active },
        Binding { target: root.palette; property: "button"; value: "#2E2E31"; when: root.active },
        Binding { target: root.palette; property: "buttonText"; value: Theme.primaryText; when: root.active },
        Binding { target: root.palette; property: "brightText"; value: "#FFFFFF"; when: root.active },
        Binding { target: root.palette; property: "highlight"; value: Theme.accent; when: root.active },
        Binding { target: root.palette; property: "highlightedText"; value: "#FFFFFF"; when: root.active },
        Binding { target: root.palette; property: "light"; value: "#636366"; when: root.active },
        Binding { target: root.palette; property: "midlight"; value: "#48484A"; when: root.active },
        Binding { target: root.palette; property: "mid"; value: "#3A3A3C"; when: root.active },
        Binding { target: root.palette; property: "dark"; value: "#5A5A5E"; when: root.active },
        Binding { target: root.palette; property: "shadow"; value: "#000000"; when: root.active },
        Binding { target: root.palette; property: "toolTipBase"; value: "#3A3A3C"; when: root.active },
        Binding { target: root.palette; property: "toolTipText"; value: Theme.primaryText; when: root.active },
        Binding { target: root.palette; property: "link"; value: "#A78BFA"; when: root.active }
    ]
}
