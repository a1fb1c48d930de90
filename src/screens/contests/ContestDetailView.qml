import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Contests

// One contest: header with the start/stop switch, status, participants,
// winner card, winner history, design and drawing.
Item {
    id: root
    objectName: "contestDetail"
    required property ContestService service
    // The contests screen, which reloads the list and selects a new contest.
    required property ContestViewModel host
    property string contestId
    property string eventId
    readonly property ContestDetailViewModel model: detail

    ContestDetailViewModel {
        id: detail
        service: root.service
        host: root.host
        contestId: root.contestId
        eventId: root.eventId
        onConfirmDeleteChanged: confirmDelete ? deleteDialog.open() : deleteDialog.close()
        onConfirmResetChanged: confirmReset ? resetDialog.open() : resetDialog.close()
    }
    Component.onCompleted: detail.appeared()

    readonly property var contest: detail.contest
    readonly property var winner: detail.winner

    component Plain: Text {
        textFormat: Text.PlainText
        color: Theme.primaryText
    }
    component Caption: Plain {
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }
    component Heading: Plain {
        font.pixelSize: Theme.body
        font.weight: Font.DemiBold
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.divider
    }
    component SymbolLabel: RowLayout {
        property alias symbol: icon.symbol
        property alias text: label.text
        property color tint: Theme.secondaryText
        property int pixelSize: Theme.caption
        spacing: 4
        SymbolImage { id: icon; color: parent.tint; size: parent.pixelSize }
        Plain { id: label; color: parent.tint; font.pixelSize: parent.pixelSize }
    }

    // Toolbar.
    RowLayout {
        id: toolbar
        anchors { top: parent.top; right: parent.right; margins: 8 }
        z: 1
        Button {
            objectName: "contestDuplicate"
            enabled: !detail.isDuplicating
            ToolTip.visible: hovered
            ToolTip.text: detail.text("Gewinnspiel duplizieren")
            contentItem: RowLayout {
                Spinner { visible: detail.isDuplicating; running: visible; implicitWidth: 18; implicitHeight: 18 }
                SymbolLabel { visible: !detail.isDuplicating; symbol: "doc.on.doc"
                    text: detail.text("Duplizieren"); tint: Theme.primaryText }
            }
            onClicked: detail.runDuplicate()
        }
        Button {
            id: deleteButton
            objectName: "contestDelete"
            enabled: !root.contest.isActive
            ToolTip.visible: hovered
            ToolTip.text: detail.text("Gewinnspiel löschen")
            // A running contest cannot be deleted: the button shows it.
            contentItem: SymbolLabel { symbol: "trash"; opacity: deleteButton.enabled ? 1 : 0.4
                text: detail.text("Löschen"); tint: Theme.red }
            onClicked: detail.confirmDelete = true
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 16
            width: scroll.availableWidth - 32
            spacing: 20

            Item { implicitHeight: 28 }

            // Header.
            RowLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 16
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 48; implicitHeight: 48; radius: 10
                    color: Qt.rgba(Theme.purple.r, Theme.purple.g, Theme.purple.b, 0.12)
                    SymbolImage { anchors.centerIn: parent; symbol: root.contest.symbol || "ticket.fill"; size: 24; color: Theme.purple }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        Caption { text: root.contest.typeName || "" }
                        Item { Layout.fillWidth: true }
                        Switch {
                            objectName: "contestActiveSwitch"
                            checked: root.contest.isActive === true
                            enabled: !detail.isToggling
                            ToolTip.visible: hovered
                            ToolTip.text: detail.text(root.contest.isActive ? "Gewinnspiel stoppen" : "Gewinnspiel starten")
                            onToggled: {
                                const wanted = checked
                                checked = Qt.binding(() => root.contest.isActive === true)
                                detail.toggleActive(wanted)
                            }
                        }
                    }
                    Plain {
                        objectName: "contestTitle"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: root.contest.title || ""
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    SymbolLabel { symbol: "gift"
                        text: root.contest.prize || ""; pixelSize: Theme.callout }
                    Caption {
                        visible: (root.contest.description || "").length > 0
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: root.contest.description || ""
                    }
                    GroupBox {
                        visible: root.contest.hasTrivia === true
                        Layout.fillWidth: true
                        title: detail.text("Quiz-Frage")
                        ColumnLayout {
                            anchors.fill: parent
                            spacing: 6
                            Caption { text: root.contest.triviaQuestion || ""; color: Theme.primaryText; font.weight: Font.Medium }
                            Divider { visible: root.contest.hasTriviaAnswer === true }
                            SymbolLabel {
                                visible: root.contest.hasTriviaAnswer === true
                                symbol: "checkmark.circle.fill"
                                    text: root.contest.triviaAnswer || ""; tint: Theme.green
                            }
                            Repeater {
                                model: root.contest.hasTriviaAnswer ? root.contest.wrongAnswers : []
                                SymbolLabel { required property string modelData; symbol: "xmark.circle.fill"; text: modelData; tint: Theme.red }
                            }
                        }
                    }
                }
            }

            Divider {}

            // Status.
            RowLayout {
                spacing: 24
                RowLayout {
                    spacing: 6
                    SymbolImage { symbol: "person.2"; color: Theme.secondaryText }
                    ColumnLayout {
                        spacing: 2
                        Plain { objectName: "contestCount"; text: String(root.contest.participationCount || 0); font.weight: Font.DemiBold }
                        Caption { objectName: "contestCountLabel"; text: detail.text("Teilnehmer"); font.pixelSize: Theme.caption2 }
                    }
                }
                Rectangle {
                    visible: root.contest.isActive === true
                    implicitWidth: activeBadge.implicitWidth + 16
                    implicitHeight: activeBadge.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.12)
                    SymbolLabel { id: activeBadge; anchors.centerIn: parent; symbol: "dot.radiowaves.left.and.right"
                        text: detail.text("Aktiv"); tint: Theme.green }
                }
            }

            Divider {}

            // Participants.
            ColumnLayout {
                visible: detail.entries.length > 0
                Layout.fillWidth: true
                spacing: 8
                Heading { text: root.contest.participantsHeading || "" }
                ListView {
                    id: entryList
                    objectName: "contestEntries"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(contentHeight, 360)
                    clip: true
                    reuseItems: true
                    model: detail.entries
                    delegate: ColumnLayout {
                        required property var modelData
                        width: ListView.view.width
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            ColumnLayout {
                                spacing: 2
                                Plain { text: modelData.guestName; font.weight: Font.Medium }
                                Caption { visible: modelData.hasContent; text: modelData.content; Layout.maximumWidth: 360; wrapMode: Text.Wrap }
                            }
                            Item { Layout.fillWidth: true }
                            Plain { visible: modelData.ticketText.length > 0; text: modelData.ticketText; font.pixelSize: Theme.caption; font.bold: true; color: Theme.purple }
                            Button {
                                visible: detail.canPick
                                highlighted: true
                                text: detail.text("Wählen")
                                onClicked: detail.pickWinner(modelData.id)
                            }
                        }
                        Divider {}
                    }
                }
                Divider {}
            }

            // Winner card.
            GroupBox {
                objectName: "contestWinnerCard"
                visible: root.winner.guestName !== undefined
                Layout.fillWidth: true
                label: SymbolLabel { symbol: "trophy.fill"
                    text: detail.text("Gewinner"); tint: Theme.orange }
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 12
                    Plain { Layout.alignment: Qt.AlignHCenter; text: "🎉"; font.family: Fonts.emoji; font.pixelSize: 40 }
                    Heading { Layout.alignment: Qt.AlignHCenter; text: detail.text("Gewinner!") }
                    Plain { objectName: "contestWinnerName"; Layout.alignment: Qt.AlignHCenter; text: root.winner.guestName || ""; font.pixelSize: 15; font.bold: true }
                    Caption { Layout.alignment: Qt.AlignHCenter; visible: (root.winner.ticketText || "").length > 0; text: root.winner.ticketText || "" }
                    Rectangle {
                        id: pill
                        readonly property color tint: root.winner.redeemed ? Theme.purple : Theme.green
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: pillRow.implicitWidth + 24
                        implicitHeight: pillRow.implicitHeight + 12
                        radius: height / 2
                        color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
                        RowLayout {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle { implicitWidth: 8; implicitHeight: 8; radius: 4; color: pill.tint }
                            Plain {
                                objectName: "contestRedeemedText"
                                text: detail.text(root.winner.redeemed ? "Preis eingelöst" : "Preis noch nicht abgeholt")
                                font.weight: Font.Medium
                                color: pill.tint
                            }
                        }
                    }
                    RowLayout {
                        visible: (root.winner.verifyUrl || "").length > 0
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 8
                        Button {
                            contentItem: SymbolLabel { symbol: "doc.on.clipboard"
                                text: detail.text("QR-Link kopieren"); tint: Theme.primaryText }
                            onClicked: detail.copyVerifyLink(root.winner.verifyUrl)
                        }
                        Button {
                            contentItem: SymbolLabel { symbol: "safari"
                                text: detail.text("Im Browser öffnen"); tint: Theme.primaryText }
                            onClicked: detail.openVerifyLink(root.winner.verifyUrl)
                        }
                    }
                    Button {
                        objectName: "contestAnnounce"
                        Layout.alignment: Qt.AlignHCenter
                        highlighted: true
                        enabled: !detail.isAnnouncing
                        contentItem: SymbolLabel { symbol: "megaphone"
                            text: detail.text("Gewinner allen ankündigen"); tint: "white" }
                        onClicked: detail.announceWinner()
                    }
                    Caption {
                        objectName: "contestNotice"
                        Layout.alignment: Qt.AlignHCenter
                        visible: detail.notice.length > 0
                        text: detail.notice
                        color: Theme.green
                    }
                    Button {
                        visible: root.winner.redeemed !== true
                        Layout.alignment: Qt.AlignHCenter
                        flat: true
                        contentItem: SymbolLabel { symbol: "arrow.clockwise"
                            text: detail.text("Status aktualisieren") }
                        onClicked: detail.refreshWinnerStatus()
                    }
                    Divider {}
                    Button {
                        objectName: "contestNewRound"
                        Layout.alignment: Qt.AlignHCenter
                        enabled: !detail.isResetting
                        contentItem: SymbolLabel { symbol: "arrow.counterclockwise"
                            text: detail.text("Neue Runde starten"); tint: Theme.orange; pixelSize: Theme.callout }
                        onClicked: detail.confirmReset = true
                    }
                }
            }
            Divider { visible: root.winner.guestName !== undefined }

            // History.
            ColumnLayout {
                visible: detail.history.length > 0
                Layout.fillWidth: true
                spacing: 8
                Heading { text: detail.text("Gewinner-Historie") }
                Repeater {
                    model: detail.history
                    ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Rectangle {
                                implicitWidth: roundText.implicitWidth + 12
                                implicitHeight: roundText.implicitHeight + 6
                                radius: height / 2
                                color: Theme.purple
                                Plain { id: roundText; anchors.centerIn: parent; text: modelData.roundText; font.pixelSize: Theme.caption2; font.bold: true; color: "white" }
                            }
                            ColumnLayout {
                                spacing: 2
                                Plain { text: modelData.guestName; font.weight: Font.Medium }
                                Caption { visible: modelData.ticketText.length > 0; text: modelData.ticketText; font.pixelSize: Theme.caption2 }
                            }
                            Item { Layout.fillWidth: true }
                            Rectangle { implicitWidth: 8; implicitHeight: 8; radius: 4; color: modelData.redeemed ? Theme.green : Theme.orange }
                            Caption {
                                text: detail.text(modelData.redeemed ? "Abgeholt" : "Ausstehend")
                                font.pixelSize: Theme.caption2
                                color: modelData.redeemed ? Theme.green : Theme.orange
                            }
                            ToolButton {
                                contentItem: SymbolImage { symbol: "trash"; size: Theme.caption2; color: Theme.red }
                                ToolTip.visible: hovered
                                ToolTip.text: detail.text("Eintrag aus Historie löschen")
                                onClicked: detail.removeHistoryEntry(modelData.id)
                            }
                        }
                        Divider {}
                    }
                }
                Divider {}
            }

            Divider {}

            // Design.
            ContestDesignSection {
                Layout.fillWidth: true
                detail: root.model
                contest: root.contest
            }

            Divider {}

            // Drawing.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                Heading { text: detail.text("Gewinner ziehen") }
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Plain { text: detail.text("Alle Gäste benachrichtigen") }
                        Caption { Layout.fillWidth: true; wrapMode: Text.Wrap; text: detail.text("Alle Gäste erhalten eine Mitteilung, wer gewonnen hat.") }
                    }
                    Switch {
                        objectName: "contestNotifyAll"
                        checked: root.contest.notifyAllOnWin === true
                        onToggled: {
                            const wanted = checked
                            checked = Qt.binding(() => root.contest.notifyAllOnWin === true)
                            detail.setNotifyAllOnWin(wanted)
                        }
                    }
                }
                Button {
                    id: drawButton
                    objectName: "contestDraw"
                    Layout.fillWidth: true
                    highlighted: true
                    enabled: detail.canDraw
                    contentItem: RowLayout {
                        opacity: drawButton.enabled || detail.isDrawing ? 1 : 0.4
                        Item { Layout.fillWidth: true }
                        Spinner { visible: detail.isDrawing; running: visible; implicitWidth: 18; implicitHeight: 18 }
                        SymbolImage { visible: !detail.isDrawing; symbol: "dice.fill"
                            color: "white" }
                        Plain { text: detail.isDrawing ? detail.text("Ziehe...") : detail.text("Gewinner ziehen"); color: "white" }
                        Item { Layout.fillWidth: true }
                    }
                    onClicked: detail.drawWinner()
                }
                Caption { objectName: "contestDrawHint"; visible: detail.drawHint.length > 0; text: detail.drawHint }
            }

            Caption {
                objectName: "contestError"
                visible: detail.errorMessage.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: detail.errorMessage
                color: Theme.red
            }

            Item { implicitHeight: 8 }
        }
    }

    Dialog {
        id: deleteDialog
        anchors.centerIn: parent
        width: 360
        modal: true
        title: detail.text("Gewinnspiel löschen?")
        onClosed: detail.confirmDelete = false
        footer: DialogButtonBox {
            standardButtons: DialogButtonBox.Cancel
            Button {
                text: detail.text("Löschen")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: { detail.runDelete(); deleteDialog.close() }
            }
        }
    }

    Dialog {
        id: resetDialog
        anchors.centerIn: parent
        width: 400
        modal: true
        title: detail.text("Neue Runde starten?")
        onClosed: detail.confirmReset = false
        contentItem: Caption {
            wrapMode: Text.Wrap
            text: detail.text("Der aktuelle Gewinner wird in die Gewinner-Historie verschoben. Alle Einträge werden gelöscht und eine neue Runde beginnt.")
        }
        footer: DialogButtonBox {
            standardButtons: DialogButtonBox.Cancel
            Button {
                text: detail.text("Neue Runde starten")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: { detail.runNewRound(); resetDialog.close() }
            }
        }
    }
}
