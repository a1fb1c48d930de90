import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Contests

// Background, font and colours of the contest detail's design copy.
ColumnLayout {
    id: editor
    objectName: "contestDesignEditor"
    required property ContestDetailViewModel detail
    spacing: 16

    ContestDesignEditorViewModel {
        id: model
        detail: editor.detail
    }
    Component.onCompleted: model.appeared()

    component Heading: Text {
        textFormat: Text.PlainText
        font.pixelSize: Theme.body
        font.weight: Font.DemiBold
        color: Theme.primaryText
    }
    component Divider: Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        Heading { text: editor.detail.text("Hintergrund") }
        BgModePicker {
            Layout.fillWidth: true
            mode: model.bgMode
            onPicked: mode => model.pickMode(mode)
        }
        GradientSwatchGrid {
            visible: model.bgMode === 0
            Layout.fillWidth: true
            selected: model.selectedGradient
            onPicked: preset => model.pickGradient(preset)
        }
        DesignColorWell {
            visible: model.bgMode === 1
            title: editor.detail.text("Farbe")
            hex: model.solidColor
            onPicked: hex => model.pickSolidColor(hex)
        }
        Text {
            visible: model.bgMode === 2
            text: editor.detail.text("#0A0A14")
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
    }

    Divider {}

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        Heading { text: editor.detail.text("Schrift") }
        FontPresetRow {
            selected: model.fontPreset
            onPicked: preset => model.pickFont(preset)
        }
    }

    Divider {}

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        Heading { text: editor.detail.text("Farben") }
        RowLayout {
            Layout.fillWidth: true
            DesignColorWell {
                title: editor.detail.text("Textfarbe")
                hex: model.textColor
                onPicked: hex => model.pickTextColor(hex)
            }
            Item { Layout.fillWidth: true }
            DesignColorWell {
                title: editor.detail.text("Akzent")
                hex: model.accentColor
                onPicked: hex => model.pickAccentColor(hex)
            }
        }
    }
}
