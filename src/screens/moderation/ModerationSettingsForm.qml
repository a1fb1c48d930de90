import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Moderation

// The automatic ban, its thresholds and the name block list; nothing is
// sent until "Einstellungen speichern".
ScrollView {
    id: root
    property ModerationViewModel view
    contentWidth: availableWidth

    component Section: ColumnLayout {
        property string header
        property string footer
        default property alias content: body.data
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        spacing: 6
        Text {
            visible: parent.header.length > 0
            text: parent.header
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption
            font.weight: Font.DemiBold
            color: Theme.secondaryText
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: body.implicitHeight + 16
            radius: 8
            color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
            ColumnLayout {
                id: body
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
                spacing: 6
            }
        }
        Text {
            Layout.fillWidth: true
            visible: parent.footer.length > 0
            text: parent.footer
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
    }

    component StepperRow: RowLayout {
        property string label
        property int stepper
        Layout.fillWidth: true
        Text { Layout.fillWidth: true; text: parent.label; textFormat: Text.PlainText; color: Theme.primaryText }
        ToolButton {
            contentItem: SymbolImage { symbol: "minus.circle" }
            onClicked: root.view.step(parent.stepper, -1)
        }
        ToolButton {
            contentItem: SymbolImage { symbol: "plus.circle" }
            onClicked: root.view.step(parent.stepper, 1)
        }
    }

    ColumnLayout {
        width: root.availableWidth
        spacing: 16

        Item { implicitHeight: 4 }

        Section {
            header: root.view.text("Auto-Ban (Chat-Nachrichten)")
            footer: root.view.text("Gäste werden automatisch gesperrt bei Nachrichten-Spam. Erster Verstoß: temporär. Wiederholungstäter: permanent. Musik-Wunsch-Limits werden über die Event-Einstellungen geregelt.")
            Switch {
                objectName: "autoBanSwitch"
                text: root.view.text("Auto-Ban aktiviert")
                checked: root.view.autoBanEnabled
                onToggled: root.view.autoBanEnabled = checked
            }
        }

        Section {
            objectName: "thresholds"
            visible: root.view.autoBanEnabled
            header: root.view.text("Schwellwerte")
            StepperRow { objectName: "messagesStepper"; label: root.view.messagesLabel; stepper: 0 }
            StepperRow { objectName: "windowStepper"; label: root.view.windowLabel; stepper: 1 }
            StepperRow { objectName: "durationStepper"; label: root.view.durationLabel; stepper: 2 }
        }

        Section {
            header: root.view.text("Benutzername-Blockliste")
            footer: root.view.text("Namen mit diesen Begriffen werden automatisch abgelehnt. Eingebaut: Anstößige und rassistische Ausdrücke.")
            Repeater {
                model: root.view.nameBlocklist
                RowLayout {
                    Layout.fillWidth: true
                    Text { Layout.fillWidth: true; text: modelData; textFormat: Text.PlainText; color: Theme.primaryText }
                    ToolButton {
                        contentItem: SymbolImage { symbol: "minus.circle.fill"; color: Theme.red }
                        onClicked: root.view.removeBlockword(modelData)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    objectName: "blockwordField"
                    Layout.fillWidth: true
                    placeholderText: root.view.text("Neues Wort hinzufügen...")
                    text: root.view.newBlockword
                    onTextEdited: root.view.newBlockword = text
                    onAccepted: root.view.addBlockword()
                }
                Button {
                    objectName: "addBlockword"
                    text: root.view.text("Hinzufügen")
                    enabled: root.view.canAddBlockword
                    onClicked: root.view.addBlockword()
                }
            }
        }

        Section {
            visible: !root.view.settingsLoaded
            Text {
                objectName: "reloadHint"
                Layout.fillWidth: true
                text: root.view.text("moderation_settings_not_loaded")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
        }

        Section {
            Button {
                objectName: "saveSettings"
                Layout.fillWidth: true
                enabled: root.view.canSaveSettings
                onClicked: root.view.save()
                contentItem: Item {
                    implicitHeight: saveLabel.implicitHeight
                    Text {
                        id: saveLabel
                        anchors.centerIn: parent
                        visible: !root.view.isSavingSettings
                        text: root.view.text("Einstellungen speichern")
                        textFormat: Text.PlainText
                        color: parent.parent.enabled ? Theme.primaryText : Theme.tertiaryText
                    }
                    Spinner {
                        anchors.centerIn: parent
                        visible: root.view.isSavingSettings
                        running: visible
                        scale: 0.8
                    }
                }
            }
        }
        Item { implicitHeight: 8 }
    }
}
