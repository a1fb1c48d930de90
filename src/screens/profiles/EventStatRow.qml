import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One event of the statistics table; the active event is marked online.
RowLayout {
    id: row
    objectName: "eventStatRow"
    required property var stat
    required property var colors
    spacing: 16

    Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        color: row.stat.isActive ? Theme.green : Qt.rgba(0.56, 0.56, 0.58, 0.3)
    }
    ColumnLayout {
        spacing: 2
        RowLayout {
            spacing: 6
            Label {
                text: row.stat.eventName
                textFormat: Text.PlainText
                font.pixelSize: Theme.body
                font.weight: Font.Medium
                color: Theme.primaryText
            }
            Label {
                objectName: "onlineBadge"
                visible: row.stat.isActive
                text: Tr.t("event_badge_online", Tr.language)
                font.pixelSize: Theme.caption2
                color: "white"
                leftPadding: 5
                rightPadding: 5
                topPadding: 1
                bottomPadding: 1
                background: Rectangle { radius: height / 2; color: Theme.green }
            }
        }
        Label {
            text: row.stat.djName
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
    }
    Item { Layout.fillWidth: true }
    RowLayout {
        spacing: 16
        Repeater {
            model: row.stat.figures
            StatMini {
                required property var modelData
                label: modelData.label
                value: modelData.value
                tint: row.colors[modelData.color]
            }
        }
    }
}
