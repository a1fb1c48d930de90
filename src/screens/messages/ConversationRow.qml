import QtQuick
import QtQuick.Layouts
import Jukora.Ui

// One conversation in the list: avatar with unread badge (or the selection
// mark), the guest, the newest text, its time as received and the thread count.
Rectangle {
    id: row
    property string guestName
    property string time
    property string preview
    property int unreadCount
    property string threadCount
    property bool isSelectMode
    property bool isSelected
    property bool isActive
    readonly property color blue: Theme.blue

    implicitHeight: content.implicitHeight + 8
    implicitWidth: content.implicitWidth
    radius: 6
    color: isActive ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1) : "transparent"
    clip: true

    RowLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 6; rightMargin: 6 }
        spacing: 12

        Item {
            implicitWidth: 26
            implicitHeight: 26
            SymbolImage {
                anchors.centerIn: parent
                visible: !row.isSelectMode
                symbol: "person.circle.fill"
                size: Theme.title2
            }
            Rectangle {
                objectName: "rowUnreadBadge"
                visible: !row.isSelectMode && row.unreadCount > 0
                x: parent.width - width / 2 + 4 - 6
                y: -4
                width: Math.max(badgeCount.implicitWidth + 6, height)
                height: badgeCount.implicitHeight + 6
                radius: height / 2
                color: Theme.fillBlue
                Text {
                    id: badgeCount
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: row.unreadCount
                    font.pixelSize: 9
                    font.bold: true
                    color: "white"
                }
            }
            SymbolImage {
                anchors.centerIn: parent
                visible: row.isSelectMode
                symbol: row.isSelected ? "checkmark.circle.fill" : "circle"
                size: Theme.title2
                color: row.isSelected ? row.blue : Theme.secondaryText
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: row.guestName
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: Theme.body
                    font.weight: row.unreadCount > 0 ? Font.DemiBold : Font.Normal
                    color: Theme.primaryText
                }
                Text {
                    visible: row.time.length > 0
                    text: row.time
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
            }
            Text {
                Layout.fillWidth: true
                text: row.preview
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            Text {
                visible: row.threadCount.length > 0
                text: row.threadCount
                textFormat: Text.PlainText
                font.pixelSize: Theme.caption2
                color: Theme.tertiaryText
            }
        }
    }
}
