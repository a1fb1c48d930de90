import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One ban: status icon, the name the guest used with its badges, the
// shortened device id, the reason and the expiry, and the lift button.
Rectangle {
    id: row
    property bool alternate
    property string guestName
    property string deviceId
    property bool permanentLook
    property bool showsAuto
    property bool showsGlobal
    property string reason
    property string expiry
    property bool expires
    property bool lifting: false // its unban is on its way
    property string liftTooltip
    property string autoLabel: "AUTO"
    property string globalLabel: "Global"
    signal deleteRequested()

    implicitHeight: content.implicitHeight + 8
    color: alternate ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent"
    radius: 6

    RowLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 8 }
        spacing: 12
        SymbolImage {
            Layout.preferredWidth: 28
            symbol: row.permanentLook ? "person.crop.circle.badge.xmark" : "person.crop.circle.badge.clock"
            size: Theme.title2
            color: row.permanentLook ? Theme.red : Theme.orange
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "banGuestName"
                    text: row.guestName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    Layout.maximumWidth: 360
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Rectangle {
                    visible: row.showsAuto
                    implicitWidth: autoText.implicitWidth + 10
                    implicitHeight: autoText.implicitHeight + 2
                    radius: height / 2
                    color: Theme.fillOrange // under white text in both themes
                    Text { id: autoText; anchors.centerIn: parent; textFormat: Text.PlainText; text: row.autoLabel; font.pixelSize: Theme.caption2; font.weight: Font.DemiBold; color: "white" }
                }
                Rectangle {
                    visible: row.showsGlobal
                    implicitWidth: globalText.implicitWidth + 10
                    implicitHeight: globalText.implicitHeight + 2
                    radius: height / 2
                    color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.12)
                    Text { id: globalText; anchors.centerIn: parent; textFormat: Text.PlainText; text: row.globalLabel; font.pixelSize: Theme.caption2; color: Theme.red }
                }
                // Keeps the column as wide as the row when the line below is hidden.
                Item { Layout.fillWidth: true }
            }
            Text {
                text: row.deviceId
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            Text {
                Layout.fillWidth: true
                visible: row.reason.length > 0
                text: row.reason
                textFormat: Text.PlainText
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            Text {
                text: row.expiry
                textFormat: Text.PlainText
                font.pixelSize: Theme.caption
                // Full red: a paler one is not readable on the row.
                color: row.expires ? Theme.tertiaryText : Theme.red
            }
        }
        ToolButton {
            objectName: "liftBan"
            enabled: !row.lifting
            contentItem: SymbolImage { symbol: "trash" }
            ToolTip.visible: hovered
            ToolTip.text: row.liftTooltip
            onClicked: row.deleteRequested()
        }
    }
}
