import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Settings

// One DJ software folder: title with its status badge, the expected folder,
// the pick button with the saved confirmation, the folder in use and the
// warnings for a folder that no longer works or lacks what it should hold.
ColumnLayout {
    id: root
    property alias title: row.title
    property alias targetPath: row.targetPath
    property alias currentPath: row.currentPath
    property alias hasCurrentPath: row.hasCurrentPath
    property alias bookmarkValid: row.bookmarkValid
    property alias savedConfirm: row.savedConfirm
    property alias missingContent: row.missingContent
    property alias buttonLabel: row.buttonLabel
    readonly property PathPickerRowModel model: row
    signal pick()

    Layout.fillWidth: true
    spacing: 8

    PathPickerRowModel {
        id: row
        onPickRequested: root.pick()
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            textFormat: Text.PlainText
            text: row.title
            font.pixelSize: Theme.body
            font.weight: Font.Medium
            color: Theme.primaryText
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "badge"
            textFormat: Text.PlainText
            text: Tr.t(row.badgeKey, Tr.language)
            font.pixelSize: Theme.caption
            font.weight: row.badgeColor.length > 0 ? Font.DemiBold : Font.Normal
            color: row.badgeColor.length > 0 ? "white" : Theme.secondaryText
            leftPadding: row.badgeColor.length > 0 ? 8 : 0
            rightPadding: leftPadding
            topPadding: row.badgeColor.length > 0 ? 3 : 0
            bottomPadding: topPadding
            background: Rectangle {
                visible: row.badgeColor.length > 0
                radius: height / 2
                color: row.badgeColor === "orange" ? Theme.orange : Theme.green
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: target.implicitHeight + 16
        radius: 6
        color: Qt.rgba(0, 0.48, 1, 0.07)
        RowLayout {
            id: target
            anchors { fill: parent; margins: 8 }
            spacing: 6
            SymbolImage {
                symbol: "arrow.right.circle.fill"
                color: Theme.blue
                size: Theme.callout
                Layout.alignment: Qt.AlignTop
            }
            TextEdit {
                Layout.fillWidth: true
                text: row.targetPath
                readOnly: true
                selectByMouse: true
                wrapMode: Text.WrapAnywhere
                font.pixelSize: Theme.callout
                color: Theme.primaryText
            }
        }
    }

    RowLayout {
        spacing: 10
        Button {
            objectName: "pickButton"
            text: row.buttonLabel
            icon.source: ""
            onClicked: row.pick()
        }
        Row {
            objectName: "savedConfirmation"
            visible: row.showsSavedConfirm
            spacing: 4
            SymbolImage { symbol: "checkmark.circle.fill"; color: Theme.green; size: Theme.callout }
            Label { text: Tr.t("settings_saved", Tr.language); color: Theme.green; font.pixelSize: Theme.callout }
        }
    }

    RowLayout {
        visible: row.showsCurrentPath
        Layout.fillWidth: true
        spacing: 4
        SymbolImage { symbol: "folder.fill"; size: Theme.caption2 }
        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: row.currentPath
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
    }

    Rectangle {
        visible: row.showsStaleWarning
        Layout.fillWidth: true
        implicitHeight: stale.implicitHeight + 16
        radius: 6
        color: Qt.rgba(1, 0.58, 0, 0.1)
        RowLayout {
            id: stale
            anchors { fill: parent; margins: 8 }
            spacing: 6
            SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange; size: Theme.callout }
            Label {
                Layout.fillWidth: true
                text: Tr.t("settings_bookmark_stale", Tr.language)
                wrapMode: Text.Wrap
                color: Theme.orange
                font.pixelSize: Theme.callout
            }
        }
    }

    Rectangle {
        objectName: "missingContentWarning"
        visible: row.missingContent.length > 0
        Layout.fillWidth: true
        implicitHeight: missing.implicitHeight + 16
        radius: 6
        color: Qt.rgba(1, 0.58, 0, 0.1)
        RowLayout {
            id: missing
            anchors { fill: parent; margins: 8 }
            spacing: 6
            SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange; size: Theme.callout }
            Label {
                Layout.fillWidth: true
                text: row.missingContent
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.orange
                font.pixelSize: Theme.callout
            }
        }
    }
}
