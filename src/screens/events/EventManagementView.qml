import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Events
import Jukora.Screens.Media
import Jukora.Live

// The events screen: the list of the DJ's events on the left, the edit form
// of the chosen event on the right, and the sheets and questions of its flows.
Rectangle {
    id: root
    objectName: "eventManagementView"

    required property SettingsStore settings
    required property EventSession session
    // The saved events, what is live, the switch and its retry (the application's).
    required property EventRoster roster
    required property RequestDesk requests
    required property DeckHandOff deck
    required property NavigationState navigation
    // The event calls (EventManagementCalls) the application built.
    required property EventManagementCalls eventCalls
    // The create and save that outlive the screen (the application's).
    required property EventActions eventActions
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    // Where the poster sheet's design and waiting picture outlive it (DesignerDrafts).
    required property DesignerDrafts designerDrafts
    readonly property EventManagementViewModel model: view

    color: Theme.background

    EventManagementViewModel {
        id: view
        api: root.eventCalls
        actions: root.eventActions
        session: root.session
        roster: root.roster
        requests: root.requests
        deck: root.deck
        navigation: root.navigation
        settings: root.settings
        onShowNewEventSheetChanged: showNewEventSheet ? newEventSheet.open() : newEventSheet.close()
    }
    // Each sheet and question opens and closes with its object's state.
    Connections {
        target: view.alerts
        function onNoProfileChanged() { view.alerts.noProfile ? noProfileAlert.open() : noProfileAlert.close() }
        function onDeleteEventChanged() { view.alerts.deleteEvent ? deleteAlert.open() : deleteAlert.close() }
        function onDiscardEditsChanged() { view.alerts.discardEdits ? discardAlert.open() : discardAlert.close() }
        function onDjSoftwareRunningChanged() { view.alerts.djSoftwareRunning ? softwareAlert.open() : softwareAlert.close() }
        function onExportResetChanged() { view.alerts.exportReset ? resetAlert.open() : resetAlert.close() }
    }
    Connections {
        target: view.copyForm
        function onShownChanged() { view.copyForm.shown ? copySheet.open() : copySheet.close() }
    }
    Connections {
        target: view.qrCode
        function onShownChanged() { view.qrCode.shown ? qrSheet.open() : qrSheet.close() }
        function onPrintShownChanged() { view.qrCode.printShown ? qrPrintSheet.open() : qrPrintSheet.close() }
    }
    Connections {
        target: view.takeOver
        function onChanged() { view.takeOver.shown ? takeOverQuestion.open() : takeOverQuestion.close() }
    }

    Component.onCompleted: view.appeared()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The list.
        ColumnLayout {
            Layout.fillWidth: false
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: Tr.t("event_title", Tr.language)
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                    Label {
                        objectName: "eventCount"
                        textFormat: Text.PlainText
                        text: view.countText
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "newEventButton"
                    text: Symbols.glyph("plus")
                    font.family: Symbols.fontFamily
                    implicitWidth: 36
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("event_new", Tr.language)
                    onClicked: view.openNewEvent()
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

            RowLayout {
                objectName: "errorLine"
                visible: view.errorMessage.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                SymbolImage { symbol: "xmark.circle.fill"; color: Theme.red }
                Label {
                    Layout.fillWidth: true
                    text: view.errorMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.red
                }
                Button {
                    objectName: "retryOnlineButton"
                    visible: view.canRetryOnline
                    enabled: !view.isConnecting
                    text: Tr.t("event_online_retry", Tr.language)
                    onClicked: view.retryOnline()
                }
            }
            // Another event the service still has live beside the active one,
            // with the button that takes it offline under the text (its
            // event's name may be long).
            Repeater {
                model: view.alsoLive
                ColumnLayout {
                    required property var modelData
                    objectName: "alsoLiveLine"
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 6
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.caption
                            color: Theme.orange
                        }
                    }
                    Button {
                        objectName: "takeOfflineButton"
                        Layout.leftMargin: 22
                        enabled: !view.isConnecting
                        text: modelData.action
                        onClicked: view.takeOfflineAt(modelData.id)
                    }
                }
            }
            RowLayout {
                objectName: "successLine"
                visible: view.successMessage.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                SymbolImage { symbol: "checkmark.circle.fill"; color: Theme.green }
                Label {
                    Layout.fillWidth: true
                    text: view.successMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.green
                }
            }

            // The list fills one box the layout never re-measures: a layout whose
            // children turn visible while the screen is being made could leave it at
            // no height.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                ListView {
                    id: list
                    objectName: "eventList"
                    visible: view.hasEvents
                    anchors { fill: parent; margins: 6 }
                    clip: true
                    spacing: 2
                    model: view.rows
                    // The row's "entry" role; a changed event updates its row in place.
                    delegate: EventManagementRow {
                        width: ListView.view.width
                        isConnecting: view.isConnecting
                        isExporting: view.isExporting
                        onGoOnline: view.goOnlineAt(entry.id)
                        onGoOffline: view.goOfflineAt(entry.id)
                        onEdit: view.editAt(entry.id)
                        onQrCode: view.qrAt(entry.id)
                        onCopy: view.copyAt(entry.id)
                        onRemove: view.deleteAt(entry.id)
                        onExportRequests: view.exportAt(entry.id)
                        onToggleVoteOnly: on => view.setVoteOnlyAt(entry.id, on)
                    }
                }
            }
        }

        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.divider }

        // The edit form, or the empty state.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EventEditForm {
                anchors.fill: parent
                visible: view.hasSelection
                view: view
            }
            // No events yet: what an event is and how to create one, where the
            // form will be, as the profiles screen shows its own.
            ColumnLayout {
                objectName: "eventsEmptyView"
                visible: !view.hasEvents
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 8
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "calendar.badge.plus"
                    size: 36
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Tr.t("event_empty_title", Tr.language)
                    font.pixelSize: Theme.title2
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("event_empty_description", Tr.language)
                    color: Theme.secondaryText
                }
            }
            ColumnLayout {
                objectName: "noEventSelected"
                anchors.centerIn: parent
                visible: !view.hasSelection && view.hasEvents
                spacing: 8
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "calendar.badge.plus"
                    size: 28
                }
                Label {
                    text: Tr.t("event_no_event_selected", Tr.language)
                    font.pixelSize: Theme.title2
                    color: Theme.secondaryText
                }
            }
        }
    }

    NewEventSheet {
        id: newEventSheet
        view: view
        anchors.centerIn: parent
        onClosed: view.showNewEventSheet = false
    }
    EventCopySheet {
        id: copySheet
        view: view
        anchors.centerIn: parent
        onClosed: view.copyForm.shown = false
    }
    EventQRSheet {
        id: qrSheet
        qrCode: view.qrCode
        sharedSaveDialog: root.sharedSaveDialog
        anchors.centerIn: parent
        onClosed: view.qrCode.shown = false
    }
    // The poster designer on its own, made anew each time the sheet opens.
    Dialog {
        id: qrPrintSheet
        objectName: "qrPrintSheet"
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: Math.max(800, Math.min(1200, root.width - 40))
        height: Math.max(560 + implicitHeaderHeight + implicitFooterHeight, Math.min(900, root.height - 40))
        title: Tr.t("nav_qr_print_designer", Tr.language)
        closePolicy: Popup.CloseOnEscape
        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "qrPrintSheetClose"
                text: Tr.t("btn_close", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onClosed: view.qrCode.printShown = false
        contentItem: Loader {
            active: view.qrCode.printShown
            sourceComponent: QRPrintDesignerView {
                settings: root.settings
                roster: root.roster
                session: root.session
                sharedSaveDialog: root.sharedSaveDialog
                designerDrafts: root.designerDrafts
                isEmbedded: false
                // The poster of the sheet's event, whichever is active.
                eventId: view.qrCode.eventId
            }
        }
    }

    Dialog {
        id: noProfileAlert
        objectName: "noProfileAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("event_no_profile_alert_title", Tr.language)
        Label { text: Tr.t("event_no_profile_alert_message", Tr.language); wrapMode: Text.Wrap }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_cancel", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                text: Tr.t("event_go_to_profiles", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: view.goToProfiles()
        onClosed: view.alerts.noProfile = false
    }
    Dialog {
        id: deleteAlert
        objectName: "deleteAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("event_delete_title", Tr.language)
        Label { text: view.alerts.deleteMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_cancel", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: Tr.t("btn_delete", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole }
        }
        onDiscarded: { view.confirmDelete(); close() }
        onClosed: view.alerts.deleteEvent = false
    }
    Dialog {
        id: discardAlert
        objectName: "discardAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("event_discard_title", Tr.language)
        Label { width: parent.width; text: Tr.t("event_discard_message", Tr.language); wrapMode: Text.Wrap }
        footer: DialogButtonBox {
            Button { text: Tr.t("event_keep_editing", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: Tr.t("event_discard", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole }
        }
        onDiscarded: view.discardEdit()
        onClosed: view.alerts.discardEdits = false
    }
    Dialog {
        id: softwareAlert
        objectName: "softwareAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("event_dj_software_open_title", Tr.language)
        Label { text: Tr.t("event_dj_software_open_message", Tr.language); wrapMode: Text.Wrap }
        standardButtons: Dialog.Ok
        onClosed: view.alerts.djSoftwareRunning = false
    }
    Dialog {
        id: resetAlert
        objectName: "resetAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("export_reset_title", Tr.language)
        Label { text: Tr.t("export_reset_message", Tr.language); wrapMode: Text.Wrap }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_cancel", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: Tr.t("export_reset_yes", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: view.confirmExportReset()
        onClosed: view.alerts.exportReset = false
    }
    // Create, or another event's go online, while one is live: the DJ chooses before it goes offline.
    Dialog {
        id: takeOverQuestion
        objectName: "takeOverQuestion"
        anchors.centerIn: parent
        // Three choices side by side, each a few words long in either language.
        width: 640
        modal: true
        header: DialogHeader { text: (Tr.language, view.takeOver.title) }
        Label {
            width: parent.width
            text: (Tr.language, view.takeOver.message)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "takeOverBack"
                text: Tr.t("event_takeover_back", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "takeOverCreateOffline"
                visible: view.takeOver.creates
                text: Tr.t("event_takeover_create_offline", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                onClicked: view.createOffline()
            }
            Button {
                objectName: "takeOverSwitch"
                text: view.takeOver.creates ? Tr.t("event_takeover_switch", Tr.language)
                                           : Tr.t("event_takeover_go_online", Tr.language)
                highlighted: true
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                onClicked: view.takeOver.creates ? view.createAndSwitch() : view.goOnlineAnyway()
            }
        }
        onClosed: view.takeOver.cancel()
    }
}
