import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.App
import Jukora.Ui

// Stands in for a screen this version does not have yet; it shows nothing else.
Rectangle {
    id: root
    objectName: "screenPlaceholder"
    property string titleKey
    color: Theme.background

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 8

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            symbol: "clock"
            size: 28
            color: Theme.tertiaryText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: Tr.t(root.titleKey, Tr.language)
            font.pixelSize: Theme.title2
            font.weight: Font.DemiBold
            color: Theme.primaryText
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("screen_not_available", Tr.language)
            wrapMode: Text.Wrap
            font.pixelSize: Theme.body
            color: Theme.secondaryText
        }
    }
}
