import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Messages

// One list of templates: a row per template (text, language, delete), the
// count and the add button below.
ColumnLayout {
    id: root
    property TemplateEditorListModel list
    property var languageOptions: []
    readonly property color blue: Theme.blue

    spacing: 0

    // The rows, or a hint while there are none: both fill one box the layout
    // never re-measures when one of them turns visible; it asks for the room the
    // shown one needs.
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        implicitWidth: templatesEmpty.implicitWidth + 48
        implicitHeight: templatesEmpty.visible ? templatesEmpty.implicitHeight + 48 : 16

        ColumnLayout {
            id: templatesEmpty
            objectName: "templatesEmpty"
            visible: root.list && root.list.count === 0
            anchors { fill: parent; margins: 24 }
            spacing: 12
            Item { Layout.fillHeight: true }
            SymbolImage { Layout.alignment: Qt.AlignHCenter; symbol: "text.bubble"; size: 28 }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.list ? root.list.emptyHint : ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            Item { Layout.fillHeight: true }
        }

        ListView {
            objectName: "templateRows"
            visible: root.list && root.list.count > 0
            anchors { fill: parent; margins: 8 }
            clip: true
            spacing: 4
            model: root.list
            delegate: RowLayout {
                id: templateRow
                readonly property int row: index
                readonly property string templateText: model.text
                readonly property int languageIndex: model.languageIndex
                width: ListView.view.width
                spacing: 10
                TextField {
                    Layout.fillWidth: true
                    placeholderText: root.list.placeholder
                    text: templateRow.templateText
                    onTextEdited: root.list.setText(templateRow.row, text)
                }
                ComboBox {
                    Layout.preferredWidth: 80
                    model: root.languageOptions
                    textRole: "label"
                    valueRole: "tag"
                    currentIndex: templateRow.languageIndex
                    displayText: currentIndex < 0 ? "" : currentText
                    onActivated: i => root.list.setLanguage(templateRow.row, root.languageOptions[i].tag)
                }
                ToolButton {
                    objectName: "removeTemplate"
                    contentItem: SymbolImage { symbol: "minus.circle.fill"; color: Theme.red }
                    onClicked: root.list.remove(templateRow.row)
                }
            }
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        Text {
            objectName: "templateCount"
            text: root.list ? root.list.countText : ""
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            objectName: "addTemplate"
            visible: root.list && root.list.canAdd
            onClicked: root.list.add()
            contentItem: RowLayout {
                spacing: 4
                SymbolImage { symbol: "plus.circle"; color: root.blue }
                Text { text: root.list ? root.list.addLabel : ""; textFormat: Text.PlainText; color: root.blue }
            }
        }
    }
}
