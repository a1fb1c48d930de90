import QtQuick
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// A phone frame around the page, laid out at 390 x 844 and drawn at 0.52.
Item {
    id: phone
    property string html
    property bool webViewAvailable: false
    readonly property real s: 0.52

    implicitWidth: 390 * s + 22
    implicitHeight: 844 * s + 68

    Rectangle {
        anchors.fill: parent
        radius: 48
        color: Qt.rgba(0.11, 0.11, 0.13, 1)
        border.width: 2
        border.color: Qt.rgba(0.28, 0.28, 0.28, 1)
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        spacing: 0
        Item { width: 1; height: 14 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 90; height: 10; radius: 5
            color: "black"
        }
        Item { width: 1; height: 6 }
        Item {
            objectName: "phoneScreen"
            width: 390 * phone.s
            height: 844 * phone.s
            clip: true
            Loader {
                active: phone.webViewAvailable
                source: "AdPreviewWeb.qml"
                width: 390
                height: 844
                transformOrigin: Item.TopLeft
                scale: phone.s
                onLoaded: item.html = Qt.binding(() => phone.html)
            }
            // Without the web view the screen is the theme's page, so the
            // note reads in the theme's secondary text colour at 4.5:1.
            Rectangle {
                objectName: "previewUnavailable"
                visible: !phone.webViewAvailable
                anchors.fill: parent
                color: Theme.background
                Text {
                    objectName: "previewUnavailableNote"
                    anchors.centerIn: parent
                    width: parent.width - 16
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.t("overlay_preview_unavailable", Tr.language)
                    color: Theme.secondaryText
                    font.pixelSize: Theme.caption
                }
            }
        }
        Item { width: 1; height: 10 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 118; height: 5; radius: 2.5
            color: Qt.rgba(1, 1, 1, 0.3)
        }
    }
}
