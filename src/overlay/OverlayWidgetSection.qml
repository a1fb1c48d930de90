import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Overlay

// One widget's settings: switch, emoji and title; position with duration
// (or "permanent"); size. Controls of a switched-off widget stay visible
// but disabled and keep their values.
ColumnLayout {
    id: root
    required property OverlayViewModel view
    property string switchKey
    property string emojiKey: ""        // a member of the custom theme, editable
    property string fixedEmoji: ""
    property string title
    property string positionKey
    property string durationKey: ""     // empty: a permanent widget
    property int durationFrom: 2
    property string scaleKey: ""
    property bool sizeFirst: true       // the size row above the further rows, or last
    readonly property bool on: view.config[switchKey] === true
    default property alias extraRows: extras.data

    spacing: 4
    Layout.fillWidth: true
    Layout.topMargin: 8
    Layout.bottomMargin: 8

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        Switch {
            objectName: root.switchKey + "Switch"
            checked: root.on
            onToggled: root.view.set(root.switchKey, checked)
        }
        TextField {
            visible: root.emojiKey.length > 0
            Layout.preferredWidth: 36
            enabled: root.on
            font.family: Fonts.emoji
            text: root.emojiKey.length > 0 ? root.view.config.customTheme[root.emojiKey] : ""
            onTextEdited: root.view.set("customTheme." + root.emojiKey, text)
        }
        Text {
            visible: root.emojiKey.length === 0
            Layout.preferredWidth: 36
            textFormat: Text.PlainText
            text: root.fixedEmoji; font.family: Fonts.emoji; font.pixelSize: Theme.title2
            horizontalAlignment: Text.AlignHCenter
        }
        Text { textFormat: Text.PlainText; text: root.title; font.pixelSize: Theme.body; color: root.on ? Theme.primaryText : Theme.secondaryText; elide: Text.ElideRight; Layout.fillWidth: true }
    }
    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        visible: root.positionKey.length > 0
        Item { Layout.preferredWidth: 24 }
        Text { text: Tr.t("overlay_position", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
        OverlayChoice {
            objectName: root.positionKey + "Picker"
            Layout.preferredWidth: 130
            enabled: root.on
            keys: OverlayChoices.positionKeys
            values: OverlayChoices.positionValues
            symbols: OverlayChoices.positionSymbols
            current: root.view.config[root.positionKey] ?? ""
            onChosen: (value) => root.view.set(root.positionKey, value)
        }
        Item { Layout.fillWidth: true }
        Text {
            visible: root.durationKey.length === 0
            text: Tr.t("overlay_permanent", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText
        }
        Text {
            visible: root.durationKey.length > 0
            text: Tr.t("overlay_duration", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText
        }
        Text {
            visible: root.durationKey.length > 0
            Layout.preferredWidth: 24
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: Math.trunc(root.view.config[root.durationKey] ?? 0) + "s"
            font.pixelSize: Theme.caption; font.family: "monospace"; color: Theme.primaryText
        }
        SpinBox {
            objectName: root.durationKey + "Stepper"
            Layout.preferredWidth: 88
            visible: root.durationKey.length > 0
            enabled: root.on
            from: root.durationFrom; to: 60; stepSize: 1
            value: Math.trunc(root.view.config[root.durationKey] ?? 0)
            onValueModified: root.view.set(root.durationKey, value)
        }
    }
    OverlaySizeRow { view: root.view; key: root.sizeFirst ? root.scaleKey : ""; on: root.on }
    ColumnLayout {
        id: extras
        Layout.fillWidth: true
        spacing: 4
    }
    OverlaySizeRow { view: root.view; key: root.sizeFirst ? "" : root.scaleKey; on: root.on }
}
