import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// The unread warnings and errors of the web service, one coloured banner each.
ColumnLayout {
    id: root
    objectName: "notificationBanners"
    required property NotificationStore notifications

    spacing: 8
    visible: banners.count > 0

    NotificationBannerViewModel {
        id: view
        store: root.notifications
    }
    Connections {
        target: Tr
        function onLanguageChanged() { view.reword() }
    }

    Repeater {
        id: banners
        model: view.banners
        delegate: Rectangle {
            id: banner
            required property var modelData
            // The fills under white text, deepening towards the bottom: white
            // reads at 4.5:1 on every part of them in both themes.
            readonly property color tone: modelData.severity === "error" ? Theme.fillRed : Theme.fillOrange
            objectName: "banner_" + modelData.id
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 24
            radius: 12
            gradient: Gradient {
                GradientStop { position: 0; color: banner.tone }
                GradientStop { position: 1; color: Qt.darker(banner.tone, 1.15) }
            }
            RowLayout {
                id: bannerRow
                anchors { fill: parent; margins: 12 }
                spacing: 12
                SymbolImage { size: 15; color: "white"; symbol: banner.modelData.icon }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: banner.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "white"
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: banner.modelData.message
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Qt.rgba(1, 1, 1, 0.9)
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                }
                AbstractButton {
                    objectName: "downloadButton"
                    visible: banner.modelData.downloadUrl.length > 0
                    implicitWidth: downloadText.implicitWidth + 24
                    implicitHeight: downloadText.implicitHeight + 12
                    background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.25) }
                    contentItem: Label {
                        id: downloadText
                        text: Tr.t("notification_download", Tr.language)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    onClicked: Qt.openUrlExternally(banner.modelData.downloadUrl)
                }
                AbstractButton {
                    objectName: "closeButton"
                    implicitWidth: closeGlyph.implicitWidth
                    implicitHeight: closeGlyph.implicitHeight
                    contentItem: SymbolImage { id: closeGlyph; size: 15; color: Qt.rgba(1, 1, 1, 0.7); symbol: "xmark.circle.fill" }
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("btn_close", Tr.language)
                    onClicked: view.dismiss(banner.modelData.id)
                }
            }
        }
    }
}
