import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Contests
import Jukora.Model

// The contests: the list on the left, the selected contest's detail on the
// right. Each selected contest gets a detail of its own.
Item {
    id: root
    objectName: "contestView"
    required property SettingsStore settings
    required property ContestService service
    // ContestViewModel.listState
    readonly property int loadingState: 0
    readonly property int emptyState: 1
    readonly property int failedState: 2
    readonly property int listShown: 3

    ContestViewModel {
        id: view
        settings: root.settings
        service: root.service
        onShowCreateChanged: showCreate ? createPopup.open() : createPopup.close()
        onRenamingContestIdChanged: renamingContestId.length > 0 ? renameDialog.open() : renameDialog.close()
    }

    Component.onCompleted: view.appeared()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // List pane: 300 wide, narrower in a narrow window, where the detail
        // needs the room more.
        ColumnLayout {
            Layout.preferredWidth: Math.min(300, root.width * 0.36)
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 20
                color: Theme.barMaterial
                RowLayout {
                    id: header
                    anchors { fill: parent; leftMargin: 12; rightMargin: 12; topMargin: 10; bottomMargin: 10 }
                    Text {
                        Layout.leftMargin: 4
                        text: view.text("Gewinnspiele")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        objectName: "contestCreateButton"
                        flat: true
                        contentItem: SymbolImage { symbol: "plus"; color: Theme.primaryText }
                        ToolTip.visible: hovered
                        ToolTip.text: view.text("Neues Gewinnspiel erstellen")
                        onClicked: view.showCreate = true
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Spinner {
                    anchors.centerIn: parent
                    visible: view.listState === root.loadingState
                    running: visible
                }

                ColumnLayout {
                    objectName: "contestEmptyState"
                    anchors.centerIn: parent
                    visible: view.listState === root.emptyState || view.listState === root.failedState
                    spacing: 12
                    SymbolImage {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: view.listState === root.failedState ? "exclamationmark.triangle" : "gift"
                        size: 37
                        color: Theme.secondaryText
                    }
                    Text {
                        objectName: "contestEmptyText"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: 260
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: view.listState === root.failedState ? view.listError : view.text("Noch keine Gewinnspiele")
                        textFormat: Text.PlainText
                        color: view.listState === root.failedState ? Theme.red : Theme.secondaryText
                    }
                    Button {
                        Layout.alignment: Qt.AlignHCenter
                        visible: view.listState === root.emptyState
                        highlighted: true
                        palette.button: Theme.purple
                        text: view.text("Erstes Gewinnspiel erstellen")
                        onClicked: view.showCreate = true
                    }
                }

                ListView {
                    id: list
                    objectName: "contestList"
                    anchors.fill: parent
                    anchors.margins: 6
                    visible: view.listState === root.listShown
                    clip: true
                    model: view.contests
                    delegate: ContestListRow {
                        required property int index
                        width: ListView.view.width
                        selected: contestId === view.selectedContestId
                        alternate: index % 2 === 1
                        winnerText: view.text("Gewinner")
                        onClicked: view.selectedContestId = contestId
                        onMenuRequested: {
                            rowMenu.contestId = contestId
                            rowMenu.popup()
                        }
                    }
                }
            }
        }

        Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Theme.divider }

        // Detail pane: a fresh detail for each selected contest.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "contestPlaceholder"
                anchors.centerIn: parent
                visible: !view.hasSelectedContest
                spacing: 12
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "gift.fill"
                    size: 45
                    color: Qt.rgba(Theme.purple.r, Theme.purple.g, Theme.purple.b, 0.4)
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: view.text("Gewinnspiel auswählen")
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                }
            }

            // A new detail whenever another contest is shown; the same one
            // while its contest changes.
            Loader {
                id: detailLoader
                objectName: "contestDetailLoader"
                anchors.fill: parent
                property string shownKey: ""
                function follow() {
                    const key = view.hasSelectedContest ? view.selectedContestId : ""
                    if (key === shownKey)
                        return
                    shownKey = key
                    if (key.length === 0)
                        setSource("")
                    else
                        setSource("ContestDetailView.qml",
                                  { service: root.service, host: view, contestId: key, eventId: view.eventId })
                }
                Connections {
                    target: view
                    function onSelectionChanged() { detailLoader.follow() }
                }
                Component.onCompleted: follow()
            }
            Binding {
                target: detailLoader.item
                when: detailLoader.item !== null
                property: "eventId"
                value: view.eventId
            }
        }
    }

    Menu {
        id: rowMenu
        property string contestId
        MenuItem {
            text: view.text("Umbenennen")
            onTriggered: view.startRename(rowMenu.contestId)
        }
        MenuItem {
            text: view.text("Duplizieren")
            onTriggered: view.duplicate(rowMenu.contestId)
        }
        MenuSeparator {}
        MenuItem {
            text: view.text("Löschen")
            enabled: view.canDelete(rowMenu.contestId)
            palette.windowText: Theme.red
            onTriggered: view.remove(rowMenu.contestId)
        }
    }

    Dialog {
        id: renameDialog
        objectName: "contestRenameDialog"
        anchors.centerIn: parent
        width: 360
        modal: true
        title: view.text("Umbenennen")
        onClosed: view.endRename()
        contentItem: TextField {
            objectName: "contestRenameField"
            placeholderText: view.text("Name")
            text: view.renameText
            onTextEdited: view.renameText = text
        }
        footer: DialogButtonBox {
            Button {
                text: view.text("Speichern")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: view.text("Abbrechen")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: view.saveRename()
        onRejected: view.endRename()
    }

    Popup {
        id: createPopup
        objectName: "contestCreateSheet"
        modal: true
        anchors.centerIn: parent
        padding: 0
        closePolicy: Popup.NoAutoClose
        onClosed: view.showCreate = false
        background: Rectangle { color: Theme.background; radius: 12; border.color: Theme.divider }
        // Built afresh for every presentation.
        contentItem: Loader {
            active: createPopup.visible
            sourceComponent: ContestCreateSheet {
                service: root.service
                host: view
                eventId: view.eventId
                onCloseRequested: view.showCreate = false
            }
        }
    }
}
