import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Matching

// The tracks an Apple Music export did not find: a header with the count and
// the close button, then one row per track in playlist order.
Rectangle {
    id: root
    objectName: "appleMusicNotFoundSheet"

    required property AppleMusicNotFoundSheetModel sheet

    implicitWidth: 480
    implicitHeight: 400
    color: Theme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            ColumnLayout {
                spacing: 2
                Label {
                    text: Tr.t("applemusic_not_found_title", Tr.language)
                    font.pixelSize: 15
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    objectName: "notFoundCountLine"
                    textFormat: Text.PlainText
                    text: root.sheet.countLine
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "closeButton"
                text: Tr.t("btn_close", Tr.language)
                onClicked: root.sheet.dismiss()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ListView {
            objectName: "notFoundList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.sheet.tracks
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                required property var modelData
                width: ListView.view.width
                implicitHeight: row.implicitHeight + 6
                RowLayout {
                    id: row
                    anchors.fill: parent
                    anchors.topMargin: 3
                    anchors.bottomMargin: 3
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10
                    SymbolImage {
                        Layout.preferredWidth: 20
                        symbol: "xmark.circle.fill"
                        color: Theme.red
                        opacity: 0.7
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            objectName: "notFoundTitle"
                            text: modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.body
                            color: Theme.primaryText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        Label {
                            text: modelData.artist
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
