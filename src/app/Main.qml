import QtQuick
import QtQuick.Controls
import Jukora.App

ApplicationWindow {
    id: window
    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Jukora"

    Label {
        anchors.centerIn: parent
        text: "Jukora " + AppInfo.version
    }
}
