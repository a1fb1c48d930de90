import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Messages

// The reply, guest message and broadcast templates in three tabs.
Item {
    id: root
    objectName: "templateManager"
    property MessagesViewModel owner

    implicitWidth: 520
    implicitHeight: 420

    TemplateManagerSheetModel { id: sheet; owner: root.owner }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            Button {
                objectName: "templatesClose"
                text: root.owner.text("btn_close")
                onClicked: root.owner.showTemplateEditor = false
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.owner.text("messages_templates_title")
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Button {
                objectName: "templatesSave"
                onClicked: sheet.save()
                contentItem: RowLayout {
                    spacing: 4
                    SymbolImage { visible: sheet.savedFeedback; symbol: "checkmark.circle.fill"; color: Theme.green }
                    Text {
                        text: root.owner.text(sheet.savedFeedback ? "settings_saved" : "settings_save")
                        textFormat: Text.PlainText
                        color: sheet.savedFeedback ? Theme.green : Theme.primaryText
                    }
                }
            }
        }

        TabBar {
            id: tabs
            objectName: "templateTabs"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            currentIndex: sheet.selectedTab
            onCurrentIndexChanged: sheet.selectedTab = currentIndex
            SegmentButton { text: root.owner.text("messages_tab_replies") }
            SegmentButton { text: root.owner.text("messages_tab_guest_chips") }
            SegmentButton { text: root.owner.text("messages_tab_broadcast") }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        TemplateEditorList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            list: sheet.currentList
            languageOptions: sheet.languageOptions
        }
    }
}
