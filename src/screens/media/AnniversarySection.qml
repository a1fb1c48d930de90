import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media

// The anniversary wreath: hint, the warning while the banner blocks the
// wreath, the number (kept while blocked) and its style.
ColumnLayout {
    id: section
    required property MediaDesignerModel designer
    property string warningKey
    readonly property bool blocked: designer.wreathBlocked
    Layout.fillWidth: true
    spacing: 10

    MediaHeading { key: "media_section_anniversary" }
    Label {
        Layout.fillWidth: true
        text: Tr.t("media_wreath_hint", Tr.language)
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }
    RowLayout {
        objectName: "wreathWarning"
        visible: section.blocked
        Layout.fillWidth: true
        SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange }
        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: Tr.t(section.warningKey, Tr.language)
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.orange
        }
    }
    MediaTextField {
        objectName: "wreathNumberField"
        Layout.fillWidth: true
        placeholderText: Tr.t("media_wreath_placeholder", Tr.language)
        text: section.designer.config.wreathNumber
        enabled: !section.blocked
        opacity: section.blocked ? 0.4 : 1.0
        onTextEdited: section.designer.set("wreathNumber", text)
    }
    RowLayout {
        visible: section.designer.config.wreathNumber.length > 0 && !section.blocked
        Label {
            text: Tr.t("media_wreath_style", Tr.language)
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        Repeater {
            model: ["Gold", "Silber"]
            Button {
                required property string modelData
                text: Tr.t(modelData === "Gold" ? "media_wreath_gold" : "media_wreath_silver", Tr.language)
                checkable: true
                checked: section.designer.config.wreathStyle === modelData
                onClicked: section.designer.set("wreathStyle", modelData)
            }
        }
    }
}
