import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One guest device: icon, the shortened id with its ban badge, the names it
// used, its request count and, while not banned, the ban button.
Rectangle {
    id: row
    property bool alternate
    property string deviceId
    property string names
    property string requests
    property bool isBanned
    property string banTooltip
    property string bannedLabel: "Gesperrt"
    signal banRequested()

    implicitHeight: content.implicitHeight + 8
    color: alternate ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent"
    radius: 6

    RowLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 8 }
        spacing: 12
        SymbolImage {
            Layout.preferredWidth: 28
            symbol: "iphone"
            size: Theme.title2
            color: row.isBanned ? Theme.red : Theme.secondaryText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: row.deviceId
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: Theme.caption
                    color: Theme.primaryText
                }
                Rectangle {
                    visible: row.isBanned
                    implicitWidth: bannedText.implicitWidth + 10
                    implicitHeight: bannedText.implicitHeight + 2
                    radius: height / 2
                    color: Theme.red
                    Text { id: bannedText; anchors.centerIn: parent; textFormat: Text.PlainText; text: row.bannedLabel; font.pixelSize: Theme.caption2; color: "white" }
                }
                // Keeps the column as wide as the row when the line below is hidden.
                Item { Layout.fillWidth: true }
            }
            Text {
                Layout.fillWidth: true
                visible: row.names.length > 0
                text: row.names
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            Text {
                text: row.requests
                textFormat: Text.PlainText
                font.pixelSize: Theme.caption
                color: Theme.tertiaryText
            }
        }
        ToolButton {
            objectName: "banDevice"
            visible: !row.isBanned
            contentItem: SymbolImage { symbol: "person.badge.minus" }
            ToolTip.visible: hovered
            ToolTip.text: row.banTooltip
            onClicked: row.banRequested()
        }
    }
}
