import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Events

// The form of a new event: event and profile, start, branding, requests,
// DJ software and tips. Every control writes a field of the screen.
Popup {
    id: sheet
    objectName: "newEventSheet"

    required property EventManagementViewModel view

    modal: true
    width: 560
    height: 640
    padding: 0
    closePolicy: Popup.CloseOnEscape

    component SectionHeader: Label {
        Layout.topMargin: 12
        font.pixelSize: Theme.caption
        font.weight: Font.DemiBold
        color: Theme.secondaryText
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            Layout.margins: 16
            text: Tr.t("event_create_title", Tr.language)
            font.pixelSize: Theme.title2
            font.bold: true
            color: Theme.primaryText
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width - 32
                x: 16
                spacing: 6

                SectionHeader { text: Tr.t("event_section_event", Tr.language) }
                TextField {
                    objectName: "eventNameField"
                    Layout.fillWidth: true
                    placeholderText: Tr.t("event_name_placeholder", Tr.language)
                    text: sheet.view.newForm.eventName
                    onTextEdited: sheet.view.newForm.eventName = text
                }
                RowLayout {
                    visible: !sheet.view.hasLoadedProfiles
                    spacing: 6
                    Spinner { running: visible; implicitWidth: 16; implicitHeight: 16 }
                    Label { text: Tr.t("events_loading_profiles", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                }
                Label {
                    visible: sheet.view.hasLoadedProfiles && sheet.view.profiles.length === 0
                    text: Tr.t("event_no_profiles_hint", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.orange
                }
                ComboBox {
                    objectName: "profilePicker"
                    visible: sheet.view.hasLoadedProfiles && sheet.view.profiles.length > 0
                    Layout.fillWidth: true
                    model: [Tr.t("event_select_profile", Tr.language)].concat(sheet.view.profiles.map(p => p.name))
                    currentIndex: sheet.view.profiles.findIndex(p => p.id === sheet.view.newForm.profileId) + 1
                    onActivated: index => sheet.view.newForm.profileId = index === 0 ? -1 : sheet.view.profiles[index - 1].id
                }
                RowLayout {
                    visible: sheet.view.hasLoadedProfiles && sheet.view.profiles.length > 0
                    spacing: 8
                    SymbolImage {
                        symbol: sheet.view.newForm.profileName.length > 0 ? "checkmark.circle.fill" : "person.crop.circle.badge.exclamationmark"
                        color: sheet.view.newForm.profileName.length > 0 ? Theme.green : Theme.red
                    }
                    Label {
                        text: sheet.view.newForm.profileName.length > 0
                              ? Tr.t("event_dj_name_label", Tr.language).arg(sheet.view.newForm.profileName)
                              : Tr.t("event_select_profile_hint", Tr.language)
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.caption
                        color: sheet.view.newForm.profileName.length > 0 ? Theme.secondaryText : Theme.red
                    }
                }

                SectionHeader { text: Tr.t("event_section_scheduling", Tr.language) }
                Switch {
                    text: Tr.t("event_set_date", Tr.language)
                    checked: sheet.view.newForm.startsAtEnabled
                    onToggled: sheet.view.newForm.startsAtEnabled = checked
                }
                EventDateTimePicker {
                    visible: sheet.view.newForm.startsAtEnabled
                    Layout.fillWidth: true
                    value: sheet.view.newForm.startsAt
                    onPicked: value => sheet.view.newForm.startsAt = value
                }
                Label {
                    visible: sheet.view.newForm.startsAtEnabled
                    text: Tr.t("event_date_hint", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }

                SectionHeader { text: Tr.t("event_section_branding", Tr.language) }
                // The field's name stays when it is filled (the placeholder goes).
                Label {
                    objectName: "welcomeLabel"
                    text: Tr.t("event_welcome_placeholder", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
                TextField {
                    objectName: "welcomeField"
                    Layout.fillWidth: true
                    placeholderText: Tr.t("event_welcome_placeholder", Tr.language)
                    text: sheet.view.newForm.welcomeMessage
                    onTextEdited: sheet.view.newForm.welcomeMessage = text
                }
                EventTypePicker {
                    value: sheet.view.newForm.eventType
                    onPicked: value => sheet.view.newForm.eventType = value
                }
                AccentColorRow {
                    hex: sheet.view.newForm.accentColor
                    view: sheet.view
                    onPicked: hex => sheet.view.newForm.accentColor = hex
                }
                ImageDropZone {
                    label: Tr.t("event_banner_label", Tr.language)
                    targetWidth: 1200
                    targetHeight: 400
                    onImageDataChanged: sheet.view.newForm.bannerData = imageData
                }
                ImageDropZone {
                    visible: sheet.view.newForm.logoZoneVisible
                    label: Tr.t("event_logo_label", Tr.language)
                    targetWidth: 200
                    targetHeight: 200
                    onImageDataChanged: sheet.view.newForm.logoData = imageData
                }

                SectionHeader { text: Tr.t("event_section_requests", Tr.language) }
                LimitPicker {
                    label: Tr.t("event_max_requests", Tr.language)
                    values: [1, 2, 3, 5, 10]
                    labels: ["1", "2", "3", "5", "10"]
                    value: sheet.view.newForm.maxRequests
                    onPicked: value => sheet.view.newForm.maxRequests = value
                }
                LimitPicker {
                    label: Tr.t("event_max_votes", Tr.language)
                    values: [5, 10, 15, 20, 30, 9999]
                    labels: ["5", "10", Tr.t("event_15_default", Tr.language), "20", "30", Tr.t("event_unlimited", Tr.language)]
                    value: sheet.view.newForm.maxVotes
                    onPicked: value => sheet.view.newForm.maxVotes = value
                }

                SectionHeader { text: Tr.t("settings_dj_software", Tr.language) }
                DjSoftwarePicker {
                    view: sheet.view
                    value: sheet.view.newForm.activeDjSoftware
                    onPicked: value => sheet.view.newForm.activeDjSoftware = value
                }

                SectionHeader { text: Tr.t("event_section_tip", Tr.language) }
                Switch {
                    text: Tr.t("event_tip_enabled", Tr.language)
                    checked: sheet.view.newForm.tipEnabled
                    onToggled: sheet.view.newForm.tipEnabled = checked
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            Button {
                text: Tr.t("btn_cancel", Tr.language)
                onClicked: sheet.view.showNewEventSheet = false
            }
            Item { Layout.fillWidth: true }
            Spinner { visible: sheet.view.isConnecting; running: visible; implicitWidth: 18; implicitHeight: 18 }
            Button {
                objectName: "createButton"
                text: Tr.t("event_create_btn", Tr.language)
                highlighted: true
                enabled: sheet.view.canCreate
                onClicked: sheet.view.confirmCreate()
            }
        }
    }
}
