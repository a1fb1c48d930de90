import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Events

// The edit form of the chosen event: ten sections, the close button and Save.
// Every control writes a field of the screen; the vote-only switch and the
// live test act at once, everything else on Save.
Item {
    id: form
    objectName: "editForm"

    required property EventManagementViewModel view

    component SectionHeader: Label {
        Layout.topMargin: 14
        font.pixelSize: Theme.caption
        font.weight: Font.DemiBold
        color: Theme.secondaryText
    }
    component Hint: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }
    component Stepper: RowLayout {
        id: stepper
        property string label
        property int from
        property int to
        property int step: 1
        required property int value
        signal picked(int value)
        Label { Layout.fillWidth: true; textFormat: Text.PlainText; text: stepper.label; color: Theme.primaryText }
        SpinBox {
            from: stepper.from
            to: stepper.to
            stepSize: stepper.step
            value: stepper.value
            onValueModified: stepper.picked(value)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            ToolButton {
                objectName: "closeEditButton"
                text: Symbols.glyph("xmark.circle.fill")
                font.family: Symbols.fontFamily
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("btn_close", Tr.language)
                onClicked: form.view.closeEdit()
            }
            Label {
                objectName: "editTitle"
                Layout.fillWidth: true
                text: form.view.editForm.eventName.length > 0 ? form.view.editForm.eventName : Tr.t("event_edit_title", Tr.language)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Spinner { visible: form.view.isConnecting; running: visible; implicitWidth: 18; implicitHeight: 18 }
            Button {
                objectName: "saveButton"
                text: Tr.t("btn_save", Tr.language)
                highlighted: true
                enabled: form.view.canSaveEdit
                onClicked: form.view.saveEdit()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width - 32
                x: 16
                spacing: 6

                // 1. Event
                SectionHeader { text: Tr.t("event_section_event", Tr.language) }
                TextField {
                    objectName: "editNameField"
                    Layout.fillWidth: true
                    placeholderText: Tr.t("event_name_placeholder", Tr.language)
                    text: form.view.editForm.eventName
                    onTextEdited: form.view.editForm.eventName = text
                }
                Label {
                    visible: form.view.hasLoadedProfiles && form.view.profiles.length === 0
                    text: Tr.t("event_no_profiles", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.orange
                }
                ComboBox {
                    visible: form.view.profiles.length > 0
                    Layout.fillWidth: true
                    model: [Tr.t("event_select_profile", Tr.language)].concat(form.view.profiles.map(p => p.name))
                    currentIndex: form.view.profiles.findIndex(p => p.id === form.view.editForm.profileId) + 1
                    onActivated: index => form.view.editForm.profileId = index === 0 ? -1 : form.view.profiles[index - 1].id
                }
                Label {
                    // Nothing to say until the profiles are there to choose from.
                    visible: form.view.profiles.length > 0
                    text: form.view.editForm.profileName.length > 0
                          ? Tr.t("event_dj_name_label", Tr.language).arg(form.view.editForm.profileName)
                          : Tr.t("event_select_profile_hint", Tr.language)
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.caption
                    color: form.view.editForm.profileName.length > 0 ? Theme.secondaryText : Theme.red
                }

                // 2. Scheduling
                SectionHeader { text: Tr.t("event_section_scheduling", Tr.language) }
                Switch {
                    text: Tr.t("event_set_date", Tr.language)
                    checked: form.view.editForm.startsAtEnabled
                    onToggled: form.view.editForm.startsAtEnabled = checked
                }
                EventDateTimePicker {
                    visible: form.view.editForm.startsAtEnabled
                    Layout.fillWidth: true
                    value: form.view.editForm.startsAt
                    onPicked: value => form.view.editForm.startsAt = value
                }

                // 3. Branding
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
                    text: form.view.editForm.welcomeMessage
                    onTextEdited: form.view.editForm.welcomeMessage = text
                }
                EventTypePicker {
                    value: form.view.editForm.eventType
                    onPicked: value => form.view.editForm.eventType = value
                }
                AccentColorRow {
                    hex: form.view.editForm.accentColor
                    view: form.view
                    onPicked: hex => form.view.editForm.accentColor = hex
                }
                ImageDropZone {
                    label: Tr.t("event_banner_label", Tr.language)
                    targetWidth: 1200
                    targetHeight: 400
                    existingUrl: form.view.editForm.bannerUrl
                    onImageDataChanged: form.view.editForm.bannerData = imageData
                }
                ImageDropZone {
                    visible: form.view.editForm.logoZoneVisible
                    label: Tr.t("event_logo_label", Tr.language)
                    targetWidth: 200
                    targetHeight: 200
                    existingUrl: form.view.editForm.logoUrl
                    onImageDataChanged: form.view.editForm.logoData = imageData
                }

                // 4. Requests
                SectionHeader { text: Tr.t("event_section_requests", Tr.language) }
                LimitPicker {
                    label: Tr.t("event_max_requests", Tr.language)
                    values: [1, 2, 3, 5, 10]
                    labels: ["1", "2", "3", "5", "10"]
                    value: form.view.editForm.maxRequests
                    onPicked: value => form.view.editForm.maxRequests = value
                }
                LimitPicker {
                    label: Tr.t("event_max_votes", Tr.language)
                    values: [5, 10, 15, 20, 30, 9999]
                    labels: ["5", "10", Tr.t("event_15_default", Tr.language), "20", "30", Tr.t("event_unlimited", Tr.language)]
                    value: form.view.editForm.maxVotes
                    onPicked: value => form.view.editForm.maxVotes = value
                }
                Switch {
                    objectName: "editVoteOnlySwitch"
                    text: Tr.t("event_vote_only", Tr.language)
                    checked: form.view.editForm.voteOnlyMode
                    onToggled: form.view.setEditVoteOnly(checked)
                }
                Label {
                    visible: form.view.editForm.voteOnlyMode
                    text: Tr.t("event_vote_only_hint", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.orange
                }

                // 5. Flow control
                SectionHeader { text: Tr.t("event_section_flow_control", Tr.language) }
                Switch {
                    objectName: "flowControlSwitch"
                    text: Tr.t("event_flow_enabled", Tr.language)
                    checked: form.view.editForm.activityVoteOnlyEnabled
                    onToggled: form.view.editForm.activityVoteOnlyEnabled = checked
                }
                Stepper {
                    objectName: "guestMessageCooldown"
                    label: form.view.editForm.guestMessageCooldownMinutes === 0
                           ? Tr.t("event_guest_message_cooldown_off", Tr.language)
                           : Tr.t("event_guest_message_cooldown_minutes", Tr.language).arg(form.view.editForm.guestMessageCooldownMinutes)
                    from: 0; to: 60
                    value: form.view.editForm.guestMessageCooldownMinutes
                    onPicked: value => form.view.editForm.guestMessageCooldownMinutes = value
                }
                Hint { objectName: "guestMessageCooldownHint"; text: Tr.t("event_guest_message_cooldown_hint", Tr.language) }
                ColumnLayout {
                    visible: form.view.editForm.activityVoteOnlyEnabled
                    Layout.fillWidth: true
                    spacing: 6
                    Stepper {
                        label: Tr.t("event_flow_actions_threshold", Tr.language).arg(form.view.editForm.activityVoteOnlyThreshold)
                        from: 10; to: 500; step: 10
                        value: form.view.editForm.activityVoteOnlyThreshold
                        onPicked: value => form.view.editForm.activityVoteOnlyThreshold = value
                    }
                    Stepper {
                        label: Tr.t("event_flow_time_window", Tr.language).arg(form.view.editForm.activityVoteOnlyWindowMinutes)
                        from: 1; to: 30
                        value: form.view.editForm.activityVoteOnlyWindowMinutes
                        onPicked: value => form.view.editForm.activityVoteOnlyWindowMinutes = value
                    }
                    Label {
                        objectName: "slowStage"
                        textFormat: Text.PlainText
                        text: Tr.count("event_flow_stage_slow", form.view.editForm.slowStage, Tr.language).arg(form.view.editForm.messageCooldownSeconds)
                        font.pixelSize: Theme.caption
                        color: Theme.orange
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: Tr.count("event_flow_stage_vote", form.view.editForm.activityVoteOnlyThreshold, Tr.language)
                        font.pixelSize: Theme.caption
                        color: Theme.red
                    }
                    Stepper {
                        label: form.view.editForm.messageCooldownSeconds === 0
                               ? Tr.t("event_flow_msg_cooldown_off", Tr.language)
                               : Tr.t("event_flow_msg_cooldown_seconds", Tr.language).arg(form.view.editForm.messageCooldownSeconds)
                        from: 0; to: 120; step: 5
                        value: form.view.editForm.messageCooldownSeconds
                        onPicked: value => form.view.editForm.messageCooldownSeconds = value
                    }
                    RowLayout {
                        objectName: "flowTestRow"
                        visible: form.view.showFlowTest
                        spacing: 12
                        Label {
                            textFormat: Text.PlainText
                            text: Tr.t(form.view.flowTestVoteOnly ? "event_flow_test_active" : "event_flow_test_inactive", Tr.language)
                            font.pixelSize: Theme.caption
                            color: form.view.flowTestVoteOnly ? Theme.red : Theme.secondaryText
                        }
                        Item { Layout.fillWidth: true }
                        Spinner { visible: form.view.isActivatingFlowControl; running: visible; implicitWidth: 16; implicitHeight: 16 }
                        Button {
                            visible: !form.view.isActivatingFlowControl
                            text: Tr.t(form.view.flowTestVoteOnly ? "event_flow_test_deactivate" : "event_flow_test_activate", Tr.language)
                            onClicked: form.view.testFlowControl(!form.view.flowTestVoteOnly)
                        }
                    }
                }
                Hint { text: Tr.t(form.view.editForm.activityVoteOnlyEnabled ? "event_flow_footer_active" : "event_flow_footer_inactive", Tr.language) }

                // 6. Now playing
                SectionHeader { text: Tr.t("event_section_now_playing", Tr.language) }
                Switch {
                    text: Tr.t("event_show_now_playing", Tr.language)
                    enabled: form.view.editForm.activeDjSoftware !== "serato"
                    checked: form.view.editForm.showNowPlaying
                    onToggled: form.view.editForm.showNowPlaying = checked
                }
                Label {
                    textFormat: Text.PlainText
                    text: Tr.t(form.view.editForm.activeDjSoftware === "serato" ? "event_now_playing_serato_unavailable" : "event_now_playing_hint", Tr.language)
                    font.pixelSize: Theme.caption
                    color: form.view.editForm.activeDjSoftware === "serato" ? Theme.orange : Theme.secondaryText
                }

                // 7. DJ software
                SectionHeader { text: Tr.t("settings_dj_software", Tr.language) }
                DjSoftwarePicker {
                    view: form.view
                    value: form.view.editForm.activeDjSoftware
                    onPicked: value => form.view.editForm.activeDjSoftware = value
                }
                RowLayout {
                    objectName: "bridgeStatusRow"
                    visible: form.view.editForm.activeDjSoftware.length > 0
                    spacing: 6
                    SymbolImage { symbol: form.view.editBridge.symbol; color: form.view.editBridge.color }
                    Label { textFormat: Text.PlainText; text: form.view.editBridge.text; font.pixelSize: Theme.caption; color: Theme.primaryText }
                }
                RowLayout {
                    objectName: "playlistConnectedRow"
                    visible: form.view.editForm.activeDjSoftware.length > 0 && form.view.editForm.playlistConnected
                    spacing: 6
                    SymbolImage { symbol: "checkmark.circle.fill"; color: Theme.green }
                    ColumnLayout {
                        spacing: 2
                        Label {
                            textFormat: Text.PlainText
                            text: Tr.t("event_dj_playlist_connected", Tr.language).arg(form.view.editForm.softwareDisplayName)
                            font.pixelSize: Theme.caption
                            color: Theme.primaryText
                        }
                        Label {
                            text: "Jukora/" + form.view.editForm.eventName
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.caption2
                            color: Theme.secondaryText
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "disconnectButton"
                        visible: form.view.canDisconnect
                        text: Tr.t("event_disconnect", Tr.language)
                        onClicked: form.view.disconnectEventPlaylist()
                    }
                }
                RowLayout {
                    visible: form.view.editForm.activeDjSoftware.length > 0 && !form.view.editForm.playlistConnected && form.view.showNoPlaylistRow
                    SymbolImage { symbol: "info.circle" }
                    Label { text: Tr.t("event_no_playlist_connected", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                }

                // 8. Playlist
                SectionHeader { text: Tr.t("event_section_playlist", Tr.language) }
                RowLayout {
                    visible: form.view.editForm.isLoadingPlaylists
                    Spinner { running: visible; implicitWidth: 16; implicitHeight: 16 }
                    Label { text: Tr.t("event_loading_playlists", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                }
                Hint {
                    visible: !form.view.editForm.isLoadingPlaylists && form.view.editForm.availablePlaylistCount === 0
                    text: Tr.t("event_no_playlists", Tr.language)
                }
                ColumnLayout {
                    visible: !form.view.editForm.isLoadingPlaylists && form.view.editForm.availablePlaylistCount > 0
                    Layout.fillWidth: true
                    TextField {
                        objectName: "playlistSearch"
                        Layout.fillWidth: true
                        placeholderText: Tr.t("event_search_playlist", Tr.language)
                        text: form.view.editForm.playlistSearchText
                        onTextEdited: form.view.editForm.playlistSearchText = text
                    }
                    Hint {
                        visible: form.view.editForm.playlistRows.length === 0 && form.view.editForm.playlistSearchText.length > 0
                        text: Tr.t("event_no_playlist_found", Tr.language)
                    }
                    Repeater {
                        model: form.view.editForm.playlistRows
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            ColumnLayout {
                                spacing: 2
                                Label { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: Theme.callout; color: Theme.primaryText }
                                Label {
                                    textFormat: Text.PlainText
                                    text: (modelData.source.length > 0 ? modelData.source + " · " : "")
                                          + Tr.count("settings_track_count", modelData.trackCount, Tr.language)
                                    font.pixelSize: Theme.caption
                                    color: Theme.secondaryText
                                }
                            }
                            Item { Layout.fillWidth: true }
                            SymbolImage { visible: modelData.selected; symbol: "checkmark.circle.fill"; color: Theme.green }
                            Button {
                                visible: !modelData.selected
                                text: Tr.t("btn_select", Tr.language)
                                onClicked: form.view.editForm.selectPlaylist(modelData.id)
                            }
                        }
                    }
                    RowLayout {
                        visible: form.view.editForm.activePlaylistName.length > 0
                        SymbolImage { symbol: "music.note.list"; color: Theme.green }
                        Label {
                            text: Tr.t("event_active_playlist", Tr.language).arg(form.view.editForm.activePlaylistName)
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.callout
                            color: Theme.green
                        }
                        Item { Layout.fillWidth: true }
                        ToolButton {
                            text: Symbols.glyph("xmark.circle")
                            font.family: Symbols.fontFamily
                            onClicked: form.view.editForm.clearPlaylist()
                        }
                    }
                }
                Hint { text: Tr.t("event_playlist_hint", Tr.language) }

                // 9. Libraries
                SectionHeader { text: Tr.t("event_section_libraries", Tr.language) }
                RowLayout {
                    visible: form.view.isLoadingLibraries
                    Spinner { running: visible; implicitWidth: 16; implicitHeight: 16 }
                    Label { text: Tr.t("event_loading_libraries", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                }
                Repeater {
                    model: form.view.isLoadingLibraries ? [] : form.view.editLibraryRows
                    delegate: Item {
                        required property var modelData
                        Layout.fillWidth: true
                        implicitHeight: libraryRow.implicitHeight
                        RowLayout {
                            id: libraryRow
                            anchors.fill: parent
                            SymbolImage {
                                symbol: modelData.selected ? "checkmark.circle.fill" : "circle"
                                color: modelData.selected ? Theme.accent : Theme.secondaryText
                            }
                            ColumnLayout {
                                spacing: 2
                                Label { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: Theme.body; color: Theme.primaryText }
                                Label { textFormat: Text.PlainText; text: Tr.count("settings_track_count", modelData.trackCount, Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        MouseArea { anchors.fill: parent; onClicked: form.view.editForm.toggleLibrary(modelData.id) }
                    }
                }
                Hint {
                    visible: !form.view.isLoadingLibraries && form.view.editLibraryRows.length === 0
                    text: Tr.t("event_no_libraries", Tr.language)
                }
                Hint { text: Tr.t("event_libraries_footer", Tr.language) }

                // 10. Tip
                SectionHeader { text: Tr.t("event_section_tip", Tr.language) }
                Switch {
                    Layout.bottomMargin: 16
                    text: Tr.t("event_tip_enabled", Tr.language)
                    checked: form.view.editForm.tipEnabled
                    onToggled: form.view.editForm.tipEnabled = checked
                }
            }
        }
    }
}
