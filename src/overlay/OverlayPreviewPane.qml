import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Overlay

// The live preview: toolbar, test bar, the page at the stream size scaled to
// fit, and the size caption.
Rectangle {
    id: root
    required property OverlayViewModel designer
    readonly property OverlayPreviewPaneModel model: pane
    color: Theme.background

    OverlayPreviewPaneModel {
        id: pane
        designer: root.designer
    }
    Component.onCompleted: pane.appear()
    Component.onDestruction: pane.leaveScreen()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Toolbar and test bar wrap onto a second line where the pane is narrow,
        // so no control is squeezed below its text.
        Flow {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            Text { height: resolutionMenu.height; verticalAlignment: Text.AlignVCenter; text: Tr.t("overlay_preview", Tr.language); font.bold: true; font.pixelSize: Theme.body; color: Theme.primaryText }
            Text { height: resolutionMenu.height; verticalAlignment: Text.AlignVCenter; text: Tr.t("overlay_resolution", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
            ComboBox {
                id: resolutionMenu
                objectName: "resolutionMenu"
                font.pixelSize: Theme.caption
                model: pane.resolutionKeys.map(k => Tr.t(k, Tr.language))
                currentIndex: pane.resolution
                onActivated: (i) => pane.resolution = i
            }
            CheckBox {
                text: Tr.t("overlay_checkerboard", Tr.language)
                font.pixelSize: Theme.caption
                checked: pane.showCheckerboard
                onToggled: pane.showCheckerboard = checked
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
        Flow {
            Layout.fillWidth: true
            Layout.margins: 6
            spacing: 6
            SymbolButton {
                objectName: "autoPreviewButton"
                checkable: true
                checked: pane.autoPreview
                symbol: pane.autoPreview ? "stop.circle.fill" : "play.circle"
                text: Tr.t("overlay_auto_preview", Tr.language)
                font.pixelSize: Theme.caption
                palette.button: pane.autoPreview ? Theme.green : Theme.barMaterial
                tint: pane.autoPreview ? "white" : Theme.primaryText
                onToggled: pane.autoPreview = checked
            }
            Rectangle { width: 1; height: 18; color: Theme.divider }
            Button { objectName: "testNowPlaying"; text: Tr.t("overlay_test_now_playing", Tr.language); font.pixelSize: Theme.caption; enabled: !pane.autoPreview; onClicked: pane.sendTestNowPlaying() }
            Button { objectName: "testRequest"; text: Tr.t("overlay_test_request", Tr.language); font.pixelSize: Theme.caption; enabled: !pane.autoPreview; onClicked: pane.sendTestRequest() }
            Button { objectName: "testBroadcast"; text: Tr.t("overlay_test_broadcast", Tr.language); font.pixelSize: Theme.caption; enabled: !pane.autoPreview; onClicked: pane.sendTestBroadcast() }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            readonly property real fit: Math.min(width / pane.canvasWidth, height / pane.canvasHeight)

            Item {
                width: pane.canvasWidth
                height: pane.canvasHeight
                transformOrigin: Item.TopLeft
                scale: area.fit

                // The checkerboard behind the transparent page.
                Grid {
                    visible: pane.showCheckerboard
                    anchors.fill: parent
                    columns: Math.ceil(pane.canvasWidth / 48)
                    Repeater {
                        model: Math.ceil(pane.canvasWidth / 48) * Math.ceil(pane.canvasHeight / 48)
                        Rectangle {
                            required property int index
                            readonly property int columns: Math.ceil(pane.canvasWidth / 48)
                            width: 48; height: 48
                            color: ((index % columns) + Math.floor(index / columns)) % 2 === 0 ? Qt.rgba(0.82, 0.82, 0.82, 1) : Qt.rgba(0.62, 0.62, 0.62, 1)
                        }
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: pane.webViewAvailable
                    source: "OverlayPreviewWeb.qml"
                    onLoaded: item.pane = pane
                }
            }
            // On a plate of the window's background: the checkerboard's greys
            // leave no text colour readable.
            Rectangle {
                visible: !pane.webViewAvailable
                anchors.centerIn: parent
                width: parent.width - 8
                height: unavailableNote.implicitHeight + 8
                radius: 6
                color: Theme.background
                Text {
                    id: unavailableNote
                    objectName: "previewUnavailableNote"
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.t("overlay_preview_unavailable", Tr.language)
                    color: Theme.secondaryText
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: caption.implicitHeight + 6
            color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.8)
            Text {
                id: caption
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: pane.sizeCaption
                font.family: "monospace"; font.pixelSize: Theme.caption2; color: Theme.secondaryText
            }
        }
    }
}
