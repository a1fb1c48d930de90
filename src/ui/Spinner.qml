import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic.impl
import Jukora.Ui

// The busy indicator of every screen. Its arcs are drawn in the theme's link
// colour, which keeps 3:1 against the theme's backgrounds and bars even in a
// small indicator, where each arc is a few smoothed pixels that never reach
// the full colour (the accent the palette's "dark" holds does not, in the dark
// theme). One on a coloured button or backdrop takes that place's text colour
// (`color: "white"`). A thin padding: a 16 px indicator beside a line of text
// keeps 12 px for its arcs instead of 4. (The colour is the indicator's own,
// not a palette role bound on it: a binding on a role of an inherited palette
// is written again whenever the window's palette changes, which Qt reports as
// a binding loop.)
BusyIndicator {
    id: control
    property color color: Theme.link
    padding: 2
    contentItem: BusyIndicatorImpl {
        implicitWidth: 48
        implicitHeight: 48
        pen: control.color
        fill: control.color
        running: control.running
        opacity: control.running ? 1 : 0
        Behavior on opacity { OpacityAnimator { duration: 250 } }
    }
}
