import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One group of a settings form: its header, the rows on a rounded card and
// an optional footer in caption size.
ColumnLayout {
    id: root
    property string header
    property string footer
    property int rowSpacing: 10
    default property alias content: rows.data

    Layout.fillWidth: true
    spacing: 6

    Label {
        visible: root.header.length > 0
        textFormat: Text.PlainText
        text: root.header
        font.pixelSize: Theme.caption
        font.weight: Font.DemiBold
        color: Theme.secondaryText
        Layout.leftMargin: 4
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight + 24
        radius: 8
        color: Theme.sidebarBackground
        border.color: Theme.divider

        ColumnLayout {
            id: rows
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: root.rowSpacing
        }
    }

    Label {
        visible: root.footer.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 4
        textFormat: Text.PlainText
        text: root.footer
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }
}
