import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One ad of the list: a gradient thumbnail with the emoji, the name with the
// active marker, and the display and schedule modes.
Rectangle {
    id: row
    required property var ad
    property bool selected: false
    signal clicked()
    signal renameRequested()
    signal duplicateRequested()
    signal deleteRequested()

    implicitHeight: content.implicitHeight + 4
    color: selected ? Theme.selection : "transparent"
    radius: 6

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        spacing: 10

        Rectangle {
            implicitWidth: 56
            implicitHeight: 32
            radius: 4
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: row.ad.first }
                GradientStop { position: 1.0; color: row.ad.second }
            }
            Text {
                anchors.centerIn: parent
                visible: row.ad.hasDesign
                text: row.ad.emoji
                textFormat: Text.PlainText
                font.family: Fonts.emoji
                font.pixelSize: 16
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: row.ad.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.body
                    font.weight: Font.Medium
                    color: Theme.primaryText
                }
                Rectangle {
                    objectName: "activeMarker"
                    visible: row.ad.isActive
                    implicitWidth: 7; implicitHeight: 7; radius: 3.5
                    color: Theme.green
                }
            }
            Text {
                text: row.ad.info
                textFormat: Text.PlainText
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                menu.popup()
            else
                row.clicked()
        }
    }

    Menu {
        id: menu
        SymbolMenuItem {
            text: Tr.t("Umbenennen", Tr.language)
            symbol: "pencil"
            onTriggered: row.renameRequested()
        }
        SymbolMenuItem {
            text: Tr.t("Duplizieren", Tr.language)
            symbol: "doc.on.doc"
            onTriggered: row.duplicateRequested()
        }
        MenuSeparator {}
        SymbolMenuItem {
            text: Tr.t("Löschen", Tr.language)
            symbol: "trash"
            // An active ad is stopped on the guest page before it goes.
            enabled: !row.ad.isDeleting
            onTriggered: row.deleteRequested()
        }
    }
}
