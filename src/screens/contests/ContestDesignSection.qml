import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Jukora.Ui
import Jukora.Screens.Contests

// The contest's look on the guest page: the editor behind a toggle and the
// button that saves the edited design.
ColumnLayout {
    id: section
    required property ContestDetailViewModel detail
    property var contest: ({})
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        Text { text: section.detail.text("Design"); textFormat: Text.PlainText; font.pixelSize: Theme.body; font.weight: Font.DemiBold; color: Theme.primaryText }
        Item { Layout.fillWidth: true }
        ToolButton {
            objectName: "contestDesignToggle"
            flat: true
            contentItem: RowLayout {
                spacing: 4
                // Accent-coloured text in the colour that reads on both themes' panels.
                SymbolImage { symbol: section.detail.showDesignEditor ? "chevron.up" : "paintbrush"; color: Theme.link }
                Text {
                    text: section.detail.text(section.detail.showDesignEditor ? "Schließen" : "Bearbeiten")
                    textFormat: Text.PlainText
                    color: Theme.link
                }
            }
            onClicked: section.detail.toggleDesignEditor()
        }
    }

    // How the contest looks with the design being edited, saved or not.
    Item {
        id: preview
        objectName: "contestDesignPreview"
        readonly property var look: section.detail.preview
        readonly property real r: 14
        Layout.fillWidth: true
        implicitHeight: previewRow.implicitHeight + 28

        Shape {
            anchors.fill: parent
            antialiasing: true
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: preview.width; y2: preview.look.diagonal ? preview.height : 0
                    GradientStop { position: 0.0; color: preview.look.start }
                    GradientStop { position: 1.0; color: preview.look.end }
                }
                startX: preview.r; startY: 0
                PathLine { x: preview.width - preview.r; y: 0 }
                PathArc { x: preview.width; y: preview.r; radiusX: preview.r; radiusY: preview.r }
                PathLine { x: preview.width; y: preview.height - preview.r }
                PathArc { x: preview.width - preview.r; y: preview.height; radiusX: preview.r; radiusY: preview.r }
                PathLine { x: preview.r; y: preview.height }
                PathArc { x: 0; y: preview.height - preview.r; radiusX: preview.r; radiusY: preview.r }
                PathLine { x: 0; y: preview.r }
                PathArc { x: preview.r; y: 0; radiusX: preview.r; radiusY: preview.r }
            }
        }

        RowLayout {
            id: previewRow
            anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 14; bottomMargin: 14 }
            spacing: 14
            Text { text: section.contest.emoji || ""; textFormat: Text.PlainText; font.family: Fonts.emoji; font.pixelSize: 36 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "contestPreviewTitle"
                    Layout.fillWidth: true
                    text: section.contest.title || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    font.bold: true
                    color: preview.look.textColor
                }
                RowLayout {
                    spacing: 4
                    SymbolImage { symbol: "gift"; size: 10; color: preview.look.textColor }
                    Text {
                        Layout.fillWidth: true
                        text: section.contest.prize || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: preview.look.textColor
                    }
                }
            }
            Rectangle {
                implicitWidth: join.implicitWidth + 28
                implicitHeight: join.implicitHeight + 14
                radius: height / 2
                color: preview.look.accentColor
                // White, or black on a light accent, whichever reads.
                Text {
                    id: join
                    readonly property color fill: preview.look.accentColor
                    anchors.centerIn: parent
                    text: section.detail.text("Mitmachen")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: 0.2126 * fill.r * fill.r + 0.7152 * fill.g * fill.g + 0.0722 * fill.b * fill.b > 0.18 ? "black" : "white"
                }
            }
        }
    }

    Loader {
        active: section.detail.showDesignEditor
        visible: active
        Layout.fillWidth: true
        Layout.topMargin: 4
        sourceComponent: ContestDesignEditorView { detail: section.detail }
    }

    RowLayout {
        visible: section.detail.showDesignEditor
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        Spinner { visible: section.detail.isSavingDesign; running: visible; scale: 0.7 }
        Button {
            objectName: "contestDesignSave"
            highlighted: true
            enabled: !section.detail.isSavingDesign
            text: section.detail.text("Design speichern")
            onClicked: section.detail.saveEditedDesign()
        }
    }
}
