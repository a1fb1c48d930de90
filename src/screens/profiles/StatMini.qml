import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One figure of a row of the events table.
ColumnLayout {
    property string label
    property var value: 0
    property color tint
    spacing: 2
    Layout.preferredWidth: 60

    Label {
        Layout.alignment: Qt.AlignHCenter
        textFormat: Text.PlainText
        text: String(parent.value)
        font.pixelSize: Theme.body
        font.bold: true
        color: parent.tint
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        textFormat: Text.PlainText
        text: parent.label
        font.pixelSize: Theme.caption2
        color: Theme.secondaryText
    }
}
