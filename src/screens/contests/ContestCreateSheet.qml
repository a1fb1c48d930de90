import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Contests

// Creates a contest: type, texts, emoji, the quiz for a trivia contest and
// whether all guests hear of the winner.
Item {
    id: root
    objectName: "contestCreateContent"
    required property ContestService service
    // The contests screen, which reloads the list and selects a new contest.
    required property ContestViewModel host
    property string eventId
    signal closeRequested()

    implicitWidth: 520
    implicitHeight: 680

    ContestCreateSheetModel {
        id: sheet
        service: root.service
        host: root.host
        eventId: root.eventId
        onCloseRequested: root.closeRequested()
    }

    Shortcut {
        sequence: "Ctrl+Esc"
        onActivated: root.closeRequested()
    }
    Shortcut {
        sequence: "Ctrl+Return"
        enabled: sheet.canCreate && !sheet.isCreating
        onActivated: sheet.createContest()
    }

    component Label2: Text {
        textFormat: Text.PlainText
        color: Theme.primaryText
    }
    component Heading: Label2 {
        font.pixelSize: Theme.body
        font.weight: Font.DemiBold
    }
    component FormRow: RowLayout {
        property alias label: rowLabel.text
        property alias placeholder: rowField.placeholderText
        property alias value: rowField.text
        property alias field: rowField
        signal edited(string text)
        Layout.fillWidth: true
        Label2 { id: rowLabel; Layout.preferredWidth: 140 }
        TextField {
            id: rowField
            Layout.fillWidth: true
            onTextEdited: parent.edited(text)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Label2 {
                text: sheet.text("Neues Gewinnspiel")
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "contestCreateCancel"
                text: sheet.text("Abbrechen")
                onClicked: root.closeRequested()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: scroll.availableWidth - 32
                x: 16
                spacing: 20

                Item { implicitHeight: 0 }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Heading { text: sheet.text("Typ") }
                    GridLayout {
                        Layout.fillWidth: true
                        columns: 3
                        columnSpacing: 8
                        rowSpacing: 8
                        Repeater {
                            model: sheet.types
                            ContestTypeCard {
                                required property var modelData
                                required property int index
                                objectName: "contestTypeCard" + index
                                Layout.fillWidth: true
                                Layout.preferredWidth: 10
                                name: modelData.name
                                symbol: modelData.symbol
                                isSelected: sheet.selectedType === index
                                onPicked: sheet.selectedType = index
                            }
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Heading { text: sheet.text("Details") }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        FormRow {
                            Layout.alignment: Qt.AlignTop
                            field.objectName: "contestTitleField"
                            label: sheet.text("Titel")
                            placeholder: sheet.text("z.B. Getränk gratis")
                            value: sheet.title
                            onEdited: text => sheet.title = text
                        }
                        ColumnLayout {
                            spacing: 4
                            Label2 {
                                text: sheet.text("Emoji")
                                font.pixelSize: Theme.callout
                                color: Theme.secondaryText
                            }
                            EmojiField {
                                emoji: sheet.emoji
                                onEmojiChanged: sheet.emoji = emoji
                            }
                        }
                    }
                    FormRow {
                        field.objectName: "contestPrizeField"
                        label: sheet.text("Preis")
                        placeholder: sheet.text("z.B. 1x Cocktail an der Bar")
                        value: sheet.prize
                        onEdited: text => sheet.prize = text
                    }
                    FormRow {
                        label: sheet.text("Beschreibung")
                        placeholder: sheet.text("Wird in der Gäste-App angezeigt")
                        value: sheet.description
                        onEdited: text => sheet.description = text
                    }
                }

                Rectangle { visible: sheet.isTrivia; Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

                ColumnLayout {
                    objectName: "contestQuizSection"
                    visible: sheet.isTrivia
                    Layout.fillWidth: true
                    spacing: 12
                    Heading { text: sheet.text("Quiz-Frage") }
                    FormRow {
                        label: sheet.text("Frage")
                        placeholder: sheet.text("Frage für die Gäste")
                        value: sheet.triviaQuestion
                        onEdited: text => sheet.triviaQuestion = text
                    }
                    FormRow {
                        label: sheet.text("✓ Richtige Antwort")
                        placeholder: sheet.text("Korrekte Antwort")
                        value: sheet.triviaAnswer
                        onEdited: text => sheet.triviaAnswer = text
                    }
                    FormRow {
                        label: sheet.text("✗ Falsche Antwort 1")
                        placeholder: sheet.text("Falsche Antwort")
                        value: sheet.triviaWrongAnswer1
                        onEdited: text => sheet.triviaWrongAnswer1 = text
                    }
                    FormRow {
                        label: sheet.text("✗ Falsche Antwort 2")
                        placeholder: sheet.text("Falsche Antwort")
                        value: sheet.triviaWrongAnswer2
                        onEdited: text => sheet.triviaWrongAnswer2 = text
                    }
                    Label2 {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: sheet.text("Die Gäste sehen alle 3 Antworten in zufälliger Reihenfolge als Multiple-Choice-Buttons.")
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label2 { text: sheet.text("Alle Gäste benachrichtigen") }
                        Label2 {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: sheet.text("Wenn ein Gewinner gezogen wird, erhalten alle Gäste eine Benachrichtigung. Standard: Nur der Gewinner wird benachrichtigt.")
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                    }
                    Switch {
                        checked: sheet.notifyAllOnWin
                        onToggled: sheet.notifyAllOnWin = checked
                    }
                }

                Frame {
                    Layout.fillWidth: true
                    RowLayout {
                        anchors.fill: parent
                        spacing: 8
                        SymbolImage {
                            Layout.preferredWidth: 20
                            Layout.alignment: Qt.AlignTop
                            symbol: sheet.typeSymbol
                            color: Theme.purple
                        }
                        Label2 {
                            objectName: "contestGuestText"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: sheet.typeGuestText
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                    }
                }

                Label2 {
                    objectName: "contestCreateError"
                    visible: sheet.errorMessage.length > 0
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.errorMessage
                    font.pixelSize: Theme.caption
                    color: Theme.red
                }

                Item { implicitHeight: 0 }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Item { Layout.fillWidth: true }
            Button {
                objectName: "contestCreateSubmit"
                highlighted: true
                text: sheet.text("Erstellen")
                enabled: sheet.canCreate && !sheet.isCreating
                onClicked: sheet.createContest()
            }
            Spinner {
                visible: sheet.isCreating
                running: visible
                scale: 0.7
            }
        }
    }
}
