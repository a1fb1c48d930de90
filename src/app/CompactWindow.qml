import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.WebService
import Jukora.App
import Jukora.Ui

// The compact window "compact-dj". Its tabs come with the request console;
// until then it says so and shows nothing else.
Window {
    id: window
    required property QtObject store
    required property AuthStore auth

    title: "Jukora Kompaktansicht"
    width: 320
    height: 600
    // Its own look: dark, whatever the main window's appearance.
    color: "#1C1C1E"

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            symbol: "rectangle.on.rectangle"
            size: 28
            color: "#8E8E93"
        }
        Label {
            objectName: "compactNotAvailable"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("screen_not_available", Tr.language)
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: "#AEAEB2"
        }
    }
}
