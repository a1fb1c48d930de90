import QtQuick
import QtQuick.Controls
import Jukora.Model
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Moderation
import Jukora.Live
import Jukora.WebService

// The moderation screen: bans, the event's guest devices and the automatic
// ban settings, in three tabs, with the error line under the tab bar.
Rectangle {
    id: root
    objectName: "moderationView"

    required property SettingsStore settings
    required property MessageStore messageStore
    // The web-service client (APIClient) the application built.
    required property APIClient client
    readonly property ModerationViewModel model: view

    color: Theme.background

    ModerationViewModel {
        id: view
        client: root.client
        messageStore: root.messageStore
        settingsStore: root.settings
        onShowAddBanSheetChanged: showAddBanSheet ? addBanPopup.open() : addBanPopup.close()
    }

    Component.onCompleted: view.refresh()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 8

            TabBar {
                id: tabs
                objectName: "moderationTabs"
                Layout.fillWidth: true
                currentIndex: view.selectedTab
                onCurrentIndexChanged: view.selectedTab = currentIndex
                Repeater {
                    model: view.tabTitles
                    SegmentButton { text: view.text(modelData) } // the titles are their German wordings
                }
            }
            Item { implicitWidth: 1; implicitHeight: 22 }
            Button {
                objectName: "addBanButton"
                visible: view.selectedTab === 0
                onClicked: view.showAddBanSheet = true
                contentItem: RowLayout {
                    spacing: 4
                    SymbolImage { symbol: "person.badge.minus" }
                    Text { text: view.text("Ban hinzufügen"); textFormat: Text.PlainText; color: Theme.primaryText }
                }
            }
            ToolButton {
                objectName: "refreshButton"
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("common_reload", Tr.language)
                onClicked: view.refresh()
                contentItem: SymbolImage { symbol: "arrow.clockwise"; size: Theme.body }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        Text {
            objectName: "moderationError"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            visible: view.errorMessage.length > 0
            text: view.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.red
        }

        RowLayout {
            objectName: "moderationNotice"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            visible: view.notice.length > 0 || view.declineOffer.length > 0
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: view.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.green
            }
            Button {
                objectName: "declineBannedRequests"
                visible: view.declineOffer.length > 0
                enabled: !view.isDeclining
                text: view.declineOffer
                onClicked: view.declineBannedRequests()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: view.isLoading
                running: visible
            }

            // Bans.
            Item {
                anchors.fill: parent
                visible: !view.isLoading && view.selectedTab === 0
                ListView {
                    objectName: "banList"
                    anchors.fill: parent
                    anchors.margins: 8
                    visible: view.banRows.count > 0
                    clip: true
                    model: view.banRows
                    ScrollBar.vertical: ScrollBar {}
                    delegate: BanRow {
                        width: ListView.view.width
                        alternate: index % 2 === 1
                        guestName: model.guestName
                        deviceId: model.deviceId
                        permanentLook: model.permanentLook
                        showsAuto: model.showsAuto
                        showsGlobal: model.showsGlobal
                        reason: model.reason
                        expiry: model.expiry
                        expires: model.expires
                        lifting: model.lifting
                        liftTooltip: view.text("Ban aufheben")
                        autoLabel: view.text("AUTO")
                        globalLabel: view.text("Global")
                        onDeleteRequested: view.deleteBanAt(index)
                    }
                }
                ContentUnavailableView {
                    objectName: "noBans"
                    anchors.centerIn: parent
                    visible: view.banRows.count === 0
                    symbol: "checkmark.shield"
                    title: view.text("Keine gesperrten Nutzer")
                    description: view.text("Aktuell sind keine Gäste gesperrt.")
                }
            }

            // Devices.
            Item {
                anchors.fill: parent
                visible: !view.isLoading && view.selectedTab === 1
                ListView {
                    objectName: "deviceList"
                    anchors.fill: parent
                    anchors.margins: 8
                    visible: view.deviceRows.count > 0
                    clip: true
                    model: view.deviceRows
                    ScrollBar.vertical: ScrollBar {}
                    delegate: DeviceRow {
                        width: ListView.view.width
                        alternate: index % 2 === 1
                        deviceId: model.deviceId
                        names: model.names
                        requests: model.requests
                        isBanned: model.isBanned
                        banTooltip: view.text("Gerät sperren")
                        bannedLabel: view.text("Gesperrt")
                        onBanRequested: view.askBanDeviceAt(index)
                    }
                }
                ContentUnavailableView {
                    objectName: "noDevices"
                    anchors.centerIn: parent
                    visible: view.deviceRows.count === 0
                    symbol: "iphone.slash"
                    title: view.text("Keine Geräte")
                    description: view.text("Noch keine Gäste aktiv in den letzten 24 Stunden.")
                }
            }

            ModerationSettingsForm {
                anchors.fill: parent
                visible: !view.isLoading && view.selectedTab === 2
                view: view
            }
        }
    }

    Connections {
        target: view
        function onBanFlowChanged() {
            if (view.showBanConfirm !== banConfirm.visible)
                view.showBanConfirm ? banConfirm.open() : banConfirm.close()
        }
    }

    Dialog {
        id: banConfirm
        objectName: "banConfirm"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 460
        onClosed: view.cancelBan()
        // The guest's name is plain text: no title, which would read it as markup.
        ColumnLayout {
            width: parent.width
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: view.banConfirmTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.weight: Font.DemiBold
                font.pixelSize: Theme.title2
            }
            Label {
                Layout.fillWidth: true
                text: view.banConfirmMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "banConfirmCancel"
                text: view.text("cancel")
                onClicked: view.cancelBan()
            }
            Button {
                objectName: "banConfirmBan"
                text: view.text("moderation_ban_confirm")
                palette.buttonText: Theme.red
                onClicked: view.confirmBan()
            }
        }
    }

    Popup {
        id: addBanPopup
        objectName: "addBanSheet"
        modal: true
        anchors.centerIn: parent
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: view.showAddBanSheet = false
        background: Rectangle { color: Theme.background; radius: 12; border.color: Theme.divider }
        // Built afresh for every presentation.
        contentItem: Loader {
            active: addBanPopup.visible
            sourceComponent: AddBanSheet { owner: view }
        }
    }
}
