import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Overlay

// The custom theme editor: the switch to the custom design and, while it is
// on, every control of the custom theme, written back on each change.
ColumnLayout {
    id: root
    required property OverlayViewModel view
    readonly property var theme: view.config.customTheme
    spacing: 16

    component Section: Text { font.bold: true; font.pixelSize: Theme.callout; color: Theme.primaryText }
    component Divider: Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
    component ColorRow: RowLayout {
        property string label
        property string field
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: Tr.t(label, Tr.language); font.pixelSize: Theme.caption; color: Theme.primaryText }
        Item { Layout.fillWidth: true }
        OverlayColorWell { view: root.view; key: "customTheme." + field }
        TextField {
            Layout.preferredWidth: 80
            font.family: "monospace"; font.pixelSize: Theme.caption
            text: root.theme[field]
            onTextEdited: root.view.set("customTheme." + field, text)
        }
    }
    component SliderRow: RowLayout {
        property string label
        property string field
        property real to: 1
        property bool percent: false
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: Tr.t(label, Tr.language); font.pixelSize: Theme.caption; color: Theme.primaryText }
        Slider {
            Layout.fillWidth: true
            Layout.preferredWidth: 80
            from: 0; to: parent.to
            value: root.theme[parent.field]
            onMoved: root.view.set("customTheme." + parent.field, value)
        }
        Text {
            Layout.preferredWidth: 35
            textFormat: Text.PlainText
            text: parent.percent ? Math.trunc(root.theme[parent.field] * 100) + "%" : Math.trunc(root.theme[parent.field]) + "px"
            font.pixelSize: Theme.caption; font.family: "monospace"; color: Theme.secondaryText
        }
    }
    component FontRow: RowLayout {
        property string label
        property string fontField
        property string sizeField
        Layout.fillWidth: true
        Text { Layout.preferredWidth: 100; textFormat: Text.PlainText; text: Tr.t(label, Tr.language); font.pixelSize: Theme.caption; color: Theme.primaryText }
        OverlayChoice {
            Layout.fillWidth: true
            Layout.preferredWidth: 80
            values: OverlayChoices.fontValues
            current: root.theme[parent.fontField]
            onChosen: (value) => root.view.set("customTheme." + parent.fontField, value)
        }
        SpinBox {
            Layout.preferredWidth: 110
            from: 8; to: 72; stepSize: 1
            value: Math.trunc(root.theme[parent.sizeField])
            textFromValue: function(v) { return v + "pt" }
            valueFromText: function(t) { return parseInt(t) }
            onValueModified: root.view.set("customTheme." + parent.sizeField, value)
        }
    }
    component EmojiRow: RowLayout {
        property string label
        property string field
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: Tr.t(label, Tr.language); font.pixelSize: Theme.caption; color: Theme.primaryText }
        Item { Layout.fillWidth: true }
        TextField {
            Layout.preferredWidth: 50
            font.family: Fonts.emoji
            text: root.theme[parent.field]
            onTextEdited: root.view.set("customTheme." + parent.field, text)
        }
    }

    CheckBox {
        objectName: "useCustomDesign"
        text: Tr.t("overlay_use_custom_design", Tr.language)
        font.bold: true
        checked: root.view.config.useCustomTheme
        onToggled: root.view.set("useCustomTheme", checked)
    }

    ColumnLayout {
        visible: root.view.config.useCustomTheme
        Layout.fillWidth: true
        spacing: 6
        Section { text: Tr.t("overlay_colors", Tr.language) }
        ColorRow { label: "overlay_primary_color"; field: "primaryColor" }
        ColorRow { label: "overlay_secondary_color"; field: "secondaryColor" }
        ColorRow { label: "overlay_accent_color"; field: "accentColor" }
        ColorRow { label: "overlay_text_color"; field: "textColor" }
        ColorRow { label: "overlay_widget_background"; field: "widgetBackground" }
        SliderRow { label: "overlay_background_opacity"; field: "backgroundOpacity"; to: 1; percent: true }
        Divider {}
        Section { text: Tr.t("overlay_fonts", Tr.language) }
        FontRow { label: "overlay_title_font"; fontField: "fontTitle"; sizeField: "fontSizeTitle" }
        FontRow { label: "overlay_body_font"; fontField: "fontBody"; sizeField: "fontSizeBody" }
        FontRow { label: "overlay_meta_font"; fontField: "fontMeta"; sizeField: "fontSizeMeta" }
        Divider {}
        Section { text: Tr.t("overlay_borders_shadows", Tr.language) }
        ColorRow { label: "overlay_border_color"; field: "borderColor" }
        SliderRow { label: "overlay_border_width"; field: "borderWidth"; to: 8 }
        SliderRow { label: "overlay_corner_radius"; field: "borderRadius"; to: 24 }
        ColorRow { label: "overlay_shadow_color"; field: "shadowColor" }
        SliderRow { label: "overlay_shadow_blur"; field: "shadowBlur"; to: 40 }
        Divider {}
        Section { text: Tr.t("overlay_animation", Tr.language) }
        RowLayout {
            Text { text: Tr.t("overlay_animation_style", Tr.language); font.pixelSize: Theme.caption; color: Theme.primaryText }
            OverlayChoice {
                Layout.fillWidth: true
                keys: OverlayChoices.animationKeys
                values: OverlayChoices.animationValues
                current: root.theme.animationStyle
                onChosen: (value) => root.view.set("customTheme.animationStyle", value)
            }
        }
        Divider {}
        Section { text: Tr.t("overlay_emojis_per_type", Tr.language) }
        EmojiRow { label: "overlay_widget_now_playing"; field: "nowPlayingEmoji" }
        EmojiRow { label: "overlay_widget_request_confirmed"; field: "requestEmoji" }
        EmojiRow { label: "overlay_widget_broadcast"; field: "broadcastEmoji" }
    }
}
