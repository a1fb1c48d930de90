import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// Guest count, and from 50 guests the active/idle/hidden split.
RowLayout {
    id: root
    property alias total: presence.total
    property alias active: presence.active
    property alias idle: presence.idle
    property alias hidden: presence.hidden
    spacing: 4

    GuestPresenceViewModel { id: presence }

    SymbolImage { symbol: "person.2"; size: Theme.caption2 }
    Label {
        textFormat: Text.PlainText
        text: String(presence.total)
        font.pixelSize: Theme.caption
        font.weight: Font.Medium
        color: Theme.secondaryText
    }
    RowLayout {
        visible: presence.showsBreakdown
        spacing: 3
        SymbolImage { symbol: "eye.fill"; color: Theme.green; size: Theme.caption2 }
        Label { textFormat: Text.PlainText; text: String(presence.active); font.pixelSize: Theme.caption2; color: Theme.green }
        SymbolImage { symbol: "moon.fill"; color: Theme.orange; size: Theme.caption2 }
        Label { textFormat: Text.PlainText; text: String(presence.idle); font.pixelSize: Theme.caption2; color: Theme.orange }
        SymbolImage { symbol: "eye.slash"; size: Theme.caption2 }
        Label { textFormat: Text.PlainText; text: String(presence.hidden); font.pixelSize: Theme.caption2; color: Theme.secondaryText }
    }
}
