import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Settings
import Jukora.Live
import Jukora.WebService
import Jukora.CDJLink

// The settings screen: one scrolling form of grouped sections, with the data
// management screen pushed on its own stack. Controls that store at once call
// their handlers from onToggled/onClicked/onActivated only, so loading the screen runs
// none of them.
Rectangle {
    id: root
    objectName: "settingsView"

    required property SettingsStore settings
    required property EventSession session
    required property NavigationState navigation
    // The DJ programs' manager: the bridges' statuses and the folder checks.
    required property DJSoftwareManagerApi djManager
    // The web-service client (APIClient) and the streaming secrets (StreamingSecrets) the application built.
    required property APIClient client
    required property StreamingSecrets streamingSecrets
    // The Spotify client (SpotifyService) the application built.
    required property SpotifyService spotify
    // The server switches that outlive the screen (the application's).
    required property ServerSwitchQueue serverSwitches
    // The Pro DJ Link source its section shows and drives (the application's).
    required property CDJSourceState cdjSource
    property AuthStore auth: null
    property SettingsHelpActions help: null
    readonly property SettingsViewModel model: view

    color: Theme.background

    function colorOf(name) {
        switch (name) {
        case "green": return Theme.green
        case "orange": return Theme.orange
        case "red": return Theme.red
        case "blue": return Theme.blue
        case "purple": return Theme.purple
        default: return Theme.secondaryText
        }
    }

    SettingsViewModel {
        id: view
        client: root.client
        streamingSecrets: root.streamingSecrets
        spotify: root.spotify
        settings: root.settings
        session: root.session
        serverSwitches: root.serverSwitches
        djSoftware: root.djManager
        navigation: root.navigation
        auth: root.auth
        help: root.help
        onFolderPickRequested: (row, title, acceptLabel, currentFolder) => {
            folderDialog.row = row
            folderDialog.title = title
            folderDialog.acceptLabel = acceptLabel
            folderDialog.currentFolder = currentFolder
            folderDialog.open()
        }
    }

    RekordboxKeyModel {
        id: rekordboxKey
        settings: view
    }

    Component.onCompleted: {
        view.appeared()
        rekordboxKey.appeared()
    }

    FolderPickerDialog {
        id: folderDialog
        objectName: "folderDialog"
        property int row: -1
        onAccepted: view.folderChosen(row, selectedFolder)
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: formPage
    }

    Component {
        id: dataManagementPage
        DataManagementView {
            settings: root.settings
            client: root.client
            onBackRequested: stack.pop()
        }
    }

    Component {
        id: formPage
        ScrollView {
            id: scroller
            objectName: "settingsForm"
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroller.availableWidth - 48
                x: 24
                spacing: 18

                Label {
                    Layout.topMargin: 18
                    text: Tr.t("nav_settings", Tr.language)
                    font.pixelSize: Theme.title2
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }

                // 1 Help and support.
                SettingsSection {
                    header: Tr.t("settings_help_support", Tr.language)
                    SymbolButton {
                        objectName: "restartGuideButton"
                        text: Tr.t("onboarding_ui_restart_button", Tr.language)
                        symbol: "questionmark.circle"
                        tint: Theme.purple
                        onClicked: view.restartGuide()
                    }
                    SymbolButton {
                        objectName: "demoButton"
                        readonly property bool demoActive: root.help !== null && root.help.isDemoActive
                        enabled: root.help !== null
                        text: demoActive ? Tr.t("onboarding_ui_demo_delete", Tr.language) : Tr.t("onboarding_ui_demo_load", Tr.language)
                        symbol: demoActive ? "trash" : "sparkles"
                        tint: demoActive ? Theme.red : Theme.link
                        onClicked: demoActive ? view.clearDemoData() : view.loadDemoData()
                    }
                }

                // 2 Appearance.
                SettingsSection {
                    header: Tr.t("settings_appearance", Tr.language)
                    RowLayout {
                        Label { text: Tr.t("settings_appearance_mode", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        TabBar {
                            objectName: "appearancePicker"
                            currentIndex: view.appearanceMode
                            Repeater {
                                model: ["appearance_system", "appearance_light", "appearance_dark"]
                                delegate: SegmentButton {
                                    width: implicitWidth // each segment as wide as its label
                                    required property string modelData
                                    required property int index
                                    objectName: "appearance_" + index
                                    text: Tr.t(modelData, Tr.language)
                                    onClicked: view.applyAppearanceMode(index)
                                }
                            }
                            // The chosen segment follows the setting, also after a click.
                            onCurrentIndexChanged: if (currentIndex !== view.appearanceMode) currentIndex = Qt.binding(() => view.appearanceMode)
                        }
                    }
                }

                // 3 Language.
                SettingsSection {
                    header: Tr.t("language_section_title", Tr.language)
                    RowLayout {
                        Label { text: Tr.t("language_section_title", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        TabBar {
                            id: languagePicker
                            objectName: "languagePicker"
                            readonly property var languages: ["de", "en"]
                            readonly property int chosen: languages.indexOf(view.language)
                            currentIndex: chosen
                            Repeater {
                                model: [{ label: "Deutsch", value: "de" }, { label: "English", value: "en" }]
                                delegate: SegmentButton {
                                    width: implicitWidth // each segment as wide as its label
                                    required property var modelData
                                    objectName: "language_" + modelData.value
                                    text: modelData.label
                                    onClicked: view.applyLanguage(modelData.value)
                                }
                            }
                            onCurrentIndexChanged: if (currentIndex !== chosen) currentIndex = Qt.binding(() => chosen)
                        }
                    }
                }

                // 4 DJ software: the two rekordbox folders and the test.
                SettingsSection {
                    header: Tr.t("settings_dj_software", Tr.language)
                    rowSpacing: 16
                    Repeater {
                        model: 2
                        delegate: ColumnLayout {
                            required property int index
                            Layout.fillWidth: true
                            PathPickerRow {
                                objectName: "folderRow" + index
                                readonly property var rowData: view.folderRows[index]
                                title: rowData.title
                                targetPath: rowData.targetPath
                                currentPath: rowData.currentPath
                                hasCurrentPath: rowData.hasCurrentPath
                                bookmarkValid: rowData.bookmarkValid
                                savedConfirm: rowData.savedConfirm
                                missingContent: rowData.missingContent
                                buttonLabel: rowData.buttonLabel
                                onPick: view.pickFolder(index)
                            }
                            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                        }
                    }
                    ResultLine {
                        visible: view.rekordboxStatus.length > 0
                        text: view.rekordboxStatus
                        success: view.rekordboxTestSuccess
                    }
                    Button {
                        objectName: "rekordboxTestButton"
                        text: Tr.t("settings_rekordbox_test", Tr.language)
                        enabled: view.canTestRekordbox
                        onClicked: view.testRekordbox()
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                    // The database key: kept in the keychain, never in the settings file.
                    RowLayout {
                        Layout.fillWidth: true
                        // At least as wide as its words ("Datenbank-Schlüssel"), never under the field.
                        Label { text: Tr.t("settings_rekordbox_key", Tr.language); Layout.preferredWidth: Math.max(110, implicitWidth); color: Theme.primaryText; font.pixelSize: Theme.body }
                        TextField {
                            objectName: "rekordboxKeyField"
                            Layout.fillWidth: true
                            enabled: rekordboxKey.keyNeeded
                            echoMode: rekordboxKey.revealed ? TextInput.Normal : TextInput.Password
                            placeholderText: rekordboxKey.keyNeeded ? Tr.t("settings_rekordbox_key_placeholder", Tr.language)
                                                                    : Tr.t("settings_rekordbox_key_not_needed", Tr.language)
                            text: rekordboxKey.key
                            onTextEdited: rekordboxKey.key = text
                        }
                        Button {
                            objectName: "rekordboxKeyReveal"
                            flat: true
                            checkable: true
                            checked: rekordboxKey.revealed
                            enabled: rekordboxKey.keyNeeded
                            text: rekordboxKey.revealed ? Tr.t("settings_rekordbox_key_hide", Tr.language)
                                                        : Tr.t("settings_rekordbox_key_show", Tr.language)
                            onToggled: rekordboxKey.revealed = checked
                        }
                    }
                    Label {
                        visible: !rekordboxKey.keyNeeded
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: Tr.t("settings_rekordbox_key_not_needed", Tr.language)
                        color: Theme.secondaryText
                        font.pixelSize: Theme.caption
                    }
                    UnreadableLine {
                        objectName: "rekordboxKeyUnreadable"
                        visible: rekordboxKey.unreadable
                        text: Tr.t("settings_rekordbox_key_unreadable", Tr.language)
                        onTryAgain: rekordboxKey.readAgain()
                    }
                    ResultLine {
                        visible: rekordboxKey.status.length > 0
                        text: rekordboxKey.status
                        success: rekordboxKey.statusSuccess
                    }
                    RowLayout {
                        visible: rekordboxKey.keyNeeded
                        Button {
                            objectName: "rekordboxKeyCheck"
                            text: Tr.t("settings_rekordbox_key_check", Tr.language)
                            enabled: !rekordboxKey.busy && rekordboxKey.key.length > 0
                            onClicked: rekordboxKey.check()
                        }
                        Button {
                            objectName: "rekordboxKeySave"
                            text: Tr.t("settings_rekordbox_key_save", Tr.language)
                            enabled: rekordboxKey.canSave
                            onClicked: rekordboxKey.save()
                        }
                    }
                }

                // 5 Serato.
                SettingsSection {
                    header: "Serato"
                    PathPickerRow {
                        objectName: "folderRow2"
                        readonly property var rowData: view.folderRows[2]
                        title: rowData.title
                        targetPath: rowData.targetPath
                        currentPath: rowData.currentPath
                        hasCurrentPath: rowData.hasCurrentPath
                        bookmarkValid: rowData.bookmarkValid
                        savedConfirm: rowData.savedConfirm
                        buttonLabel: rowData.buttonLabel
                        onPick: view.pickFolder(2)
                    }
                }

                // 6 VirtualDJ.
                SettingsSection {
                    header: "VirtualDJ"
                    rowSpacing: 16
                    PathPickerRow {
                        objectName: "folderRow3"
                        readonly property var rowData: view.folderRows[3]
                        title: rowData.title
                        targetPath: rowData.targetPath
                        currentPath: rowData.currentPath
                        hasCurrentPath: rowData.hasCurrentPath
                        bookmarkValid: rowData.bookmarkValid
                        savedConfirm: rowData.savedConfirm
                        buttonLabel: rowData.buttonLabel
                        onPick: view.pickFolder(3)
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                    IconLine {
                        symbol: "star.circle"
                        text: Tr.t("settings_virtualdj_pro_required", Tr.language)
                        tint: Theme.orange
                        pixelSize: Theme.caption
                    }
                    IconLine {
                        symbol: "info.circle"
                        text: Tr.t("settings_virtualdj_http_hint", Tr.language)
                        pixelSize: Theme.caption
                    }
                    ResultLine {
                        visible: view.virtualDJTestResult.length > 0
                        text: view.virtualDJTestResult
                        success: view.virtualDJTestSuccess
                    }
                    Button {
                        objectName: "virtualDJTestButton"
                        text: Tr.t("settings_virtualdj_test", Tr.language)
                        onClicked: view.testVirtualDJ()
                    }
                }

                // 7 Bridge statuses and the event playlist.
                SettingsSection {
                    header: Tr.t("settings_dj_software_status", Tr.language)
                    Repeater {
                        model: view.bridgeLines
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            SymbolImage { symbol: modelData.symbol; size: Theme.body }
                            Label { textFormat: Text.PlainText; text: modelData.name; font.weight: Font.Medium; color: Theme.primaryText; font.pixelSize: Theme.body }
                            Item { Layout.fillWidth: true }
                            Label { textFormat: Text.PlainText; text: modelData.text; color: root.colorOf(modelData.color); font.pixelSize: Theme.callout }
                        }
                    }
                    Rectangle { visible: view.playlistStatus.length > 0; Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                    RowLayout {
                        visible: view.playlistStatus.length > 0
                        Layout.fillWidth: true
                        SymbolImage { symbol: view.playlistFound ? "music.note.list" : "exclamationmark.triangle"; size: Theme.body }
                        Label { text: Tr.t("settings_event_playlist", Tr.language); font.weight: Font.Medium; color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        Label { textFormat: Text.PlainText; text: view.playlistStatus; color: view.playlistFound ? Theme.green : Theme.orange; font.pixelSize: Theme.callout }
                    }
                    Button {
                        objectName: "refreshStatusButton"
                        text: Tr.t("settings_refresh_status", Tr.language)
                        font.pixelSize: Theme.caption
                        onClicked: view.refreshBridgeStatuses()
                    }
                }

                // 8 Pro DJ Link: the link source's own section.
                SettingsSection {
                    objectName: "proDJLinkSection"
                    header: "Pro DJ Link"
                    CDJLibrarySettingsSection {
                        objectName: "proDJLinkSettings"
                        Layout.fillWidth: true
                        settings: root.settings
                        source: root.cdjSource
                    }
                }

                // 9 Automation.
                SettingsSection {
                    header: Tr.t("settings_automation", Tr.language)
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_poll_interval", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        ComboBox {
                            id: pollPicker
                            objectName: "pollIntervalPicker"
                            model: view.pollIntervalChoices
                            textRole: "key"
                            valueRole: "value"
                            displayText: currentIndex >= 0 ? Tr.t(view.pollIntervalChoices[currentIndex].key, Tr.language) : view.pollInterval + " s"
                            currentIndex: {
                                for (let i = 0; i < view.pollIntervalChoices.length; ++i)
                                    if (view.pollIntervalChoices[i].value === view.pollInterval)
                                        return i
                                return -1
                            }
                            delegate: ItemDelegate {
                                required property var modelData
                                width: pollPicker.width
                                text: Tr.t(modelData.key, Tr.language)
                            }
                            onActivated: index => view.pollInterval = view.pollIntervalChoices[index].value
                        }
                    }
                }

                // 10 Spotify.
                SettingsSection {
                    header: "Spotify"
                    footer: Tr.t("settings_spotify_footer", Tr.language)
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_spotify_client_id", Tr.language); Layout.preferredWidth: 110; color: Theme.primaryText; font.pixelSize: Theme.body }
                        TextField {
                            objectName: "spotifyClientId"
                            Layout.fillWidth: true
                            placeholderText: Tr.t("settings_spotify_id_placeholder", Tr.language)
                            text: view.spotifyClientId
                            onTextEdited: view.spotifyClientId = text
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_spotify_client_secret", Tr.language); Layout.preferredWidth: 110; color: Theme.primaryText; font.pixelSize: Theme.body }
                        TextField {
                            objectName: "spotifyClientSecret"
                            Layout.fillWidth: true
                            echoMode: TextInput.Password
                            placeholderText: Tr.t("settings_spotify_secret_placeholder", Tr.language)
                            text: view.spotifyClientSecret
                            onTextEdited: view.spotifyClientSecret = text
                        }
                    }
                    UnreadableLine {
                        objectName: "spotifySecretUnreadable"
                        visible: view.spotifySecretUnreadable
                        text: Tr.t("settings_spotify_secret_unreadable", Tr.language)
                        onTryAgain: view.readSpotifySecretAgain()
                    }
                    IconLine {
                        visible: view.showsSpotifyConfirmation
                        symbol: "checkmark.circle.fill"
                        text: Tr.t("settings_spotify_own_credentials", Tr.language)
                        tint: Theme.green
                        pixelSize: Theme.caption
                    }
                }

                // 11 Notifications.
                SettingsSection {
                    header: Tr.t("settings_notifications", Tr.language)
                    IconLine {
                        visible: view.notificationRow === "granted"
                        symbol: "checkmark.circle.fill"
                        text: Tr.t("settings_notifications_granted", Tr.language)
                        tint: Theme.green
                    }
                    RowLayout {
                        visible: view.notificationRow === "notRequested"
                        Layout.fillWidth: true
                        SymbolImage { symbol: "bell.badge"; color: Theme.orange }
                        Label { text: Tr.t("settings_notifications_not_requested", Tr.language); color: Theme.secondaryText; font.pixelSize: Theme.callout }
                        Item { Layout.fillWidth: true }
                        Button {
                            text: Tr.t("settings_notifications_request", Tr.language)
                            highlighted: true
                            onClicked: view.requestNotificationPermission()
                        }
                    }
                    RowLayout {
                        visible: view.notificationRow === "denied"
                        Layout.fillWidth: true
                        SymbolImage { symbol: "bell.slash.fill"; color: Theme.red }
                        Label {
                            Layout.fillWidth: true
                            text: Tr.t("settings_notifications_denied", Tr.language)
                            color: Theme.red
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.callout
                        }
                        Button {
                            objectName: "openNotificationPane"
                            visible: view.canOpenNotificationPane
                            text: Tr.t("settings_notifications_open_system", Tr.language)
                            onClicked: view.openSystemNotificationSettings()
                        }
                    }
                    Label {
                        visible: view.notificationRow === "denied" && !view.canOpenNotificationPane
                        Layout.fillWidth: true
                        text: Tr.t("settings_notifications_start_server", Tr.language)
                        wrapMode: Text.Wrap
                        color: Theme.secondaryText
                        font.pixelSize: Theme.caption
                    }
                    Switch {
                        objectName: "notifyRequest"
                        text: Tr.t("settings_notify_request", Tr.language)
                        enabled: view.notificationSwitchesEnabled
                        checked: view.notifyOnRequest
                        onToggled: view.notifyOnRequest = checked
                    }
                    Switch {
                        objectName: "notifyMessage"
                        text: Tr.t("settings_notify_message", Tr.language)
                        enabled: view.notificationSwitchesEnabled
                        checked: view.notifyOnMessage
                        onToggled: view.notifyOnMessage = checked
                    }
                    Switch {
                        objectName: "notifyTip"
                        text: Tr.t("settings_notify_tip", Tr.language)
                        enabled: view.notificationSwitchesEnabled
                        checked: view.notifyOnTipClick
                        onToggled: view.notifyOnTipClick = checked
                    }
                    Switch {
                        objectName: "soundEnabled"
                        text: Tr.t("settings_sound_enabled", Tr.language)
                        enabled: view.notificationSwitchesEnabled
                        checked: view.soundEnabled
                        onToggled: view.soundEnabled = checked
                    }
                }

                // 12 Quick tips: every change by the DJ saves the screen.
                SettingsSection {
                    header: Tr.t("settings_quick_tips", Tr.language)
                    footer: Tr.t("settings_quick_tips_desc", Tr.language)
                    Switch {
                        objectName: "quickTips"
                        text: Tr.t("settings_quick_tips_toggle", Tr.language)
                        checked: view.quickTipsEnabled
                        onToggled: view.setQuickTipsByUser(checked)
                    }
                }

                // 13 Developer: only for the roles "developer" and "admin".
                SettingsSection {
                    objectName: "developerSection"
                    visible: view.showsDeveloperSection
                    header: Tr.t("settings_developer", Tr.language)
                    Switch {
                        objectName: "developerMode"
                        text: Tr.t("settings_use_dev_server", Tr.language)
                        checked: view.developerMode
                        onToggled: view.developerModeChanged(checked)
                    }
                    RowLayout {
                        visible: view.developerMode
                        Label { text: Tr.t("settings_server_label", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        TabBar {
                            objectName: "serverModePicker"
                            currentIndex: view.serverMode
                            Repeater {
                                model: ["settings_server_production", "settings_server_development", "settings_server_dedicated"]
                                delegate: SegmentButton {
                                    width: implicitWidth // each segment as wide as its label
                                    required property string modelData
                                    required property int index
                                    objectName: "serverMode_" + index
                                    text: Tr.t(modelData, Tr.language)
                                    onClicked: view.serverModeChanged(index)
                                }
                            }
                            onCurrentIndexChanged: if (currentIndex !== view.serverMode) currentIndex = Qt.binding(() => view.serverMode)
                        }
                    }
                    RowLayout {
                        visible: view.developerMode && view.isReAuthenticating
                        spacing: 8
                        Spinner { running: visible; implicitWidth: 16; implicitHeight: 16 }
                        Label { text: Tr.t("settings_connecting_server", Tr.language); color: Theme.secondaryText; font.pixelSize: Theme.caption }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_active_server", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        Label { objectName: "activeServer"; textFormat: Text.PlainText; text: view.activeServerUrl; color: root.colorOf(view.activeServerColor); font.pixelSize: Theme.caption }
                    }
                    Label {
                        visible: view.serverOverride.length > 0
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: Tr.t("settings_server_override", Tr.language).arg(view.serverOverride)
                        wrapMode: Text.Wrap
                        color: Theme.orange
                        font.pixelSize: Theme.caption
                    }
                    Button {
                        objectName: "adminLink"
                        visible: view.showsAdminLink
                        text: Tr.t("settings_open_admin", Tr.language)
                        onClicked: view.openAdmin()
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_role", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        Label { textFormat: Text.PlainText; text: view.userRole; color: Theme.secondaryText; font.pixelSize: Theme.caption }
                    }
                }

                // 14 Data management.
                SettingsSection {
                    ItemDelegate {
                        objectName: "dataManagementLink"
                        Layout.fillWidth: true
                        contentItem: RowLayout {
                            SymbolImage { symbol: "externaldrive.badge.timemachine"; color: Theme.purple; size: Theme.body }
                            Label { text: Tr.t("datamgmt_title", Tr.language); color: Theme.purple; font.pixelSize: Theme.body }
                            Item { Layout.fillWidth: true }
                            SymbolImage { symbol: "chevron.right" }
                        }
                        onClicked: stack.push(dataManagementPage)
                    }
                }

                // 15 Web console.
                SettingsSection {
                    header: Tr.t("settings_web_console", Tr.language)
                    RowLayout {
                        Layout.fillWidth: true
                        ColumnLayout {
                            spacing: 2
                            Label { text: Tr.t("settings_web_console_label", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                            Label { objectName: "webConsoleText"; textFormat: Text.PlainText; text: view.webConsoleText; color: Theme.secondaryText; font.pixelSize: Theme.caption }
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "openWebConsole"
                            text: Tr.t("settings_web_console_open", Tr.language)
                            onClicked: view.openWebConsole()
                        }
                    }
                }

                // 16 Action bar: save, connection test.
                SettingsSection {
                    RowLayout {
                        Layout.fillWidth: true
                        Button {
                            objectName: "saveButton"
                            text: Tr.t("settings_save", Tr.language)
                            highlighted: true
                            onClicked: view.save()
                        }
                        Spinner { visible: view.isSaving; running: visible; implicitWidth: 16; implicitHeight: 16 }
                        Label {
                            objectName: "saveResult"
                            visible: view.saveResult.length > 0
                            textFormat: Text.PlainText
                            text: view.saveResult
                            color: view.saveResultSuccess ? Theme.green : Theme.red
                            font.pixelSize: Theme.caption
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "testConnection"
                            text: Tr.t("settings_test_connection", Tr.language)
                            enabled: !view.isTesting
                            onClicked: view.testConnection()
                        }
                        Spinner { visible: view.isTesting; running: visible; implicitWidth: 16; implicitHeight: 16 }
                        Label {
                            objectName: "connectionResult"
                            visible: view.connectionTestResult.length > 0
                            textFormat: Text.PlainText
                            text: view.connectionTestResult
                            color: view.connectionTestSuccess ? Theme.green : Theme.red
                            font.pixelSize: Theme.caption
                        }
                    }
                }

                // 17 Account.
                SettingsSection {
                    header: Tr.t("settings_account", Tr.language)
                    RowLayout {
                        visible: view.showsSignedInRow
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_logged_in_as", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        Label { objectName: "signedInEmail"; textFormat: Text.PlainText; text: view.signedInEmail; color: Theme.secondaryText; font.pixelSize: Theme.body }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_role", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        Label { textFormat: Text.PlainText; text: view.roleDisplay; color: Theme.secondaryText; font.pixelSize: Theme.body }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: Tr.t("settings_server_label", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        Rectangle { implicitWidth: 8; implicitHeight: 8; radius: 4; color: root.colorOf(view.serverBadgeColor) }
                        Label { objectName: "serverBadge"; textFormat: Text.PlainText; text: view.serverBadgeLabel; color: root.colorOf(view.serverBadgeColor); font.pixelSize: Theme.callout }
                    }
                    SymbolButton {
                        objectName: "logoutButton"
                        text: Tr.t("settings_logout", Tr.language)
                        symbol: "rectangle.portrait.and.arrow.right"
                        tint: Theme.red
                        onClicked: view.logout()
                    }
                }

                // 18 About.
                SettingsSection {
                    header: view.aboutHeader
                    Repeater {
                        model: view.aboutLinks
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "aboutLink" + index
                            Layout.fillWidth: true
                            contentItem: RowLayout {
                                SymbolImage { symbol: modelData.symbol; color: Theme.link }
                                Label { textFormat: Text.PlainText; text: modelData.label; color: Theme.link; font.pixelSize: Theme.body }
                                Item { Layout.fillWidth: true }
                            }
                            onClicked: view.openAboutLink(index)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { textFormat: Text.PlainText; text: view.versionLabel; color: Theme.primaryText; font.pixelSize: Theme.body }
                        Item { Layout.fillWidth: true }
                        TextEdit {
                            objectName: "versionText"
                            text: view.versionText
                            readOnly: true
                            selectByMouse: true
                            color: Theme.secondaryText
                            font.pixelSize: Theme.body
                        }
                    }
                }

                Item { implicitHeight: 24 }
            }
        }
    }

    // A result line with its symbol, green or orange.
    component ResultLine: RowLayout {
        property alias text: resultText.text
        property bool success: false
        Layout.fillWidth: true
        SymbolImage { symbol: parent.success ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"; color: parent.success ? Theme.green : Theme.orange; size: Theme.callout }
        Label { id: resultText; Layout.fillWidth: true; wrapMode: Text.Wrap; color: parent.success ? Theme.green : Theme.orange; font.pixelSize: Theme.callout }
    }

    // A keychain value the row could not read: said so, with a second try.
    component UnreadableLine: RowLayout {
        id: unreadableLine
        property string text
        signal tryAgain()
        Layout.fillWidth: true
        ResultLine { text: unreadableLine.text; success: false }
        Button {
            objectName: unreadableLine.objectName + "TryAgain"
            text: Tr.t("settings_keychain_try_again", Tr.language)
            onClicked: unreadableLine.tryAgain()
        }
    }

    // A symbol and a text in one colour.
    component IconLine: RowLayout {
        property alias symbol: lineSymbol.symbol
        property alias text: lineText.text
        property color tint: Theme.secondaryText
        property int pixelSize: Theme.callout
        Layout.fillWidth: true
        SymbolImage { id: lineSymbol; color: parent.tint; size: parent.pixelSize }
        Label { id: lineText; Layout.fillWidth: true; wrapMode: Text.Wrap; color: parent.tint; font.pixelSize: parent.pixelSize }
    }
}
