import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media

// A caption and a menu of choices ({labelKey or label, value}) bound to one field.
RowLayout {
    id: row
    property string key
    required property MediaDesignerModel designer
    property string field
    property var choices: []
    property int pickerWidth: 110
    Layout.fillWidth: true

    function choiceText(choice) {
        return choice.labelKey ? Tr.t(choice.labelKey, Tr.language) : choice.value
    }

    Label {
        textFormat: Text.PlainText
        text: Tr.t(row.key, Tr.language)
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }
    Item { Layout.fillWidth: true }
    ComboBox {
        id: box
        Layout.preferredWidth: row.pickerWidth
        model: row.choices
        font.pixelSize: Theme.caption
        currentIndex: {
            const value = row.designer.config[row.field]
            for (let i = 0; i < row.choices.length; ++i)
                if (row.choices[i].value === value)
                    return i
            return -1
        }
        displayText: currentIndex >= 0 ? row.choiceText(row.choices[currentIndex]) : ""
        delegate: ItemDelegate {
            required property var modelData
            width: box.width
            text: row.choiceText(modelData)
            font.pixelSize: Theme.caption
        }
        onActivated: index => row.designer.set(row.field, row.choices[index].value)
    }
}
