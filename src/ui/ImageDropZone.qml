import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One image of a fixed size: drop or pick it, it is cropped and scaled to
// the target size; the owner reads the PNG from imageData.
ColumnLayout {
    id: root
    property alias label: zone.label
    property alias targetWidth: zone.targetWidth
    property alias targetHeight: zone.targetHeight
    property alias imageData: zone.imageData
    property alias existingUrl: zone.existingUrl
    readonly property ImageDropZoneModel model: zone
    spacing: 6

    ImageDropZoneModel { id: zone }

    Label {
        textFormat: Text.PlainText
        text: zone.label
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }

    Item {
        implicitWidth: zone.displayWidth
        implicitHeight: zone.displayHeight

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: zone.isTargeted ? Qt.rgba(0.49, 0.23, 0.93, 0.05) : "transparent"
            border.width: 2
            border.color: zone.isTargeted ? Theme.accent : Qt.rgba(0.56, 0.56, 0.58, 0.3)
            // A dashed edge until a processed image exists.
            Canvas {
                anchors.fill: parent
                visible: !zone.hasPreview
                property color edge: zone.isTargeted ? Theme.accent : Qt.rgba(0.56, 0.56, 0.58, 0.5)
                onEdgeChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.clearRect(0, 0, width, height)
                    ctx.setLineDash([3, 3])
                    ctx.lineWidth = 2
                    ctx.strokeStyle = edge
                    ctx.beginPath()
                    ctx.roundedRect(1, 1, width - 2, height - 2, 8, 8)
                    ctx.stroke()
                }
            }
        }

        ImagePreview {
            anchors { fill: parent; margins: 2 }
            visible: zone.hasPreview || zone.hasRemoteImage
            image: zone.hasPreview ? zone.previewImage : zone.loadedRemoteImage
            radius: 6
        }

        Label {
            visible: !zone.hasPreview && zone.hasRemoteImage
            anchors { right: parent.right; bottom: parent.bottom; margins: 6 }
            text: Tr.t("ui_image_on_server", Tr.language)
            font.pixelSize: Theme.caption2
            leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
            background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.6) }
        }

        Column {
            anchors.centerIn: parent
            spacing: 4
            visible: !zone.hasPreview && !zone.hasRemoteImage && zone.existingUrl.length > 0
            Spinner { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible; scale: 0.7 }
            Label { text: Tr.t("ui_image_loading_preview", Tr.language); font.pixelSize: Theme.caption2; color: Theme.secondaryText }
        }

        Column {
            anchors.centerIn: parent
            spacing: 6
            visible: !zone.hasPreview && !zone.hasRemoteImage && zone.existingUrl.length === 0
            SymbolImage { anchors.horizontalCenter: parent.horizontalCenter; symbol: "photo.badge.plus"; size: Theme.title2 }
            Label { anchors.horizontalCenter: parent.horizontalCenter; text: Tr.t("ui_image_drop_hint", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
            Label { anchors.horizontalCenter: parent.horizontalCenter; textFormat: Text.PlainText; text: zone.sizeText; font.pixelSize: Theme.caption2; color: Theme.tertiaryText }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                fileDialog.currentFolder = FilePickers.startFolder("images")
                fileDialog.open()
            }
        }

        DropArea {
            anchors.fill: parent
            onEntered: drag => zone.isTargeted = drag.hasUrls || drag.formats.some(f => f.startsWith("image/"))
            onExited: zone.isTargeted = false
            onDropped: drop => {
                zone.isTargeted = false
                if (drop.hasUrls) {
                    zone.dropUrls(drop.urls)
                } else {
                    const format = drop.formats.find(f => f.startsWith("image/"))
                    if (format)
                        zone.dropImageData(drop.getDataAsArrayBuffer(format))
                }
                drop.accept(Qt.CopyAction)
            }
        }
    }

    Button {
        visible: zone.hasPreview || zone.hasRemoteImage
        flat: true
        text: Tr.t("ui_image_remove", Tr.language)
        font.pixelSize: Theme.caption
        palette.buttonText: Theme.red
        onClicked: zone.remove()
    }

    FileDialog {
        id: fileDialog
        title: zone.pickerTitle
        nameFilters: ["Bilder (*.png *.jpg *.jpeg *.heic *.tif *.tiff)"]
        onAccepted: {
            FilePickers.remember("images", selectedFile)
            zone.loadFile(selectedFile)
        }
    }
}
