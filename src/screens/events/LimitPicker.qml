import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One limit chosen from fixed values.
RowLayout {
    id: picker
    property string label
    property var values: []
    property var labels: []
    required property int value
    signal picked(int value)

    Label { textFormat: Text.PlainText; text: picker.label; color: Theme.primaryText }
    Item { Layout.fillWidth: true }
    ComboBox {
        model: picker.labels
        currentIndex: picker.values.indexOf(picker.value)
        displayText: currentIndex >= 0 ? currentText : String(picker.value)
        onActivated: index => picker.picked(picker.values[index])
    }
}
