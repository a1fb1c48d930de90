import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.App
import Jukora.Ui

// Greets the DJ once before the guide first starts and offers demo data.
Item {
    id: root
    // The DJ's choice: true to load the demo data.
    signal completed(bool loadDemo)

    implicitWidth: 480
    implicitHeight: 420

    GuideWelcomeSheetModel {
        id: sheet
        onCompleted: loadDemo => root.completed(loadDemo)
    }

    ColumnLayout {
        anchors { fill: parent; margins: 32 }
        spacing: 24

        Item { Layout.fillHeight: true }
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            symbol: "headphones"
            size: 52
            color: Qt.rgba(0.69, 0.32, 0.87, 0.85)
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: Tr.t("onboarding_ui_welcome_title", Tr.language)
                font.pixelSize: Theme.title2 + 3
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                color: Theme.primaryText
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 380
                text: Tr.t("onboarding_ui_welcome_body", Tr.language)
                font.pixelSize: Theme.body
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 320
            spacing: 10
            Button {
                objectName: "loadDemoButton"
                Layout.fillWidth: true
                implicitHeight: 36
                palette.button: Theme.accent
                palette.buttonText: "white"
                contentItem: RowLayout {
                    spacing: 6
                    Item { Layout.fillWidth: true }
                    SymbolImage {
                        symbol: "wand.and.stars"
                        color: "white"
                    }
                    Label { text: Tr.t("onboarding_ui_load_demo", Tr.language); color: "white"; font.weight: Font.DemiBold }
                    Item { Layout.fillWidth: true }
                }
                onClicked: sheet.complete(true)
            }
            Button {
                objectName: "skipDemoButton"
                Layout.fillWidth: true
                implicitHeight: 36
                text: Tr.t("onboarding_ui_skip_demo", Tr.language)
                onClicked: sheet.complete(false)
            }
        }
        Item { Layout.fillHeight: true }
    }
}
