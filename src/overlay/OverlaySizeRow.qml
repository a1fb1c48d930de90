import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Overlay

// A widget's size: a slider over 0.3 to 2.5 in steps of 0.05 and the percentage.
RowLayout {
    id: root
    required property OverlayViewModel view
    property string key
    property bool on: true
    spacing: 8
    Layout.fillWidth: true
    visible: key.length > 0
    Item { Layout.preferredWidth: 24 }
    Text { text: Tr.t("overlay_size", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
    Slider {
        objectName: root.key + "Slider"
        Layout.preferredWidth: 80
        Layout.fillWidth: true
        enabled: root.on
        from: 0.3; to: 2.5; stepSize: 0.05
        value: root.view.config[root.key] ?? 1
        onMoved: root.view.set(root.key, Math.round(value * 20) / 20)
    }
    Text {
        Layout.preferredWidth: 36
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: Math.round((root.view.config[root.key] ?? 1) * 100) + "%"
        font.pixelSize: Theme.caption; font.family: "monospace"; color: Theme.primaryText
    }
}
