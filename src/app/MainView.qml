import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.App
import Jukora.Live
import Jukora.WebService
import Jukora.Screens.Events
import Jukora.Overlay
import Jukora.Screens.Profiles
import Jukora.Screens.Ads
import Jukora.Screens.Settings
import Jukora.Ui
import Jukora.Console
import Jukora.Screens.Messages
import Jukora.Screens.Moderation
import Jukora.Screens.Media
import Jukora.Screens.Contests
import Jukora.Screens.Library
import Jukora.Screens.Matching
import Jukora.Screens.Playlists

// The console: sidebar, divider and the detail column with the update banner
// above the selected screen; the guide's panel lies beside the sidebar, in a
// strip the detail column leaves free while it shows.
Item {
    id: root
    objectName: "mainView"

    required property AppStore store
    required property OnboardingGuideManager guide
    required property DemoDataManager demo
    required property WindowActions windows
    property NotificationStore notifications: null
    property AuthStore auth: null
    property ContestService contests: null
    // The screens' web-service calls and services (ScreenServices); each
    // screen takes the ones it uses through its own properties.
    required property ScreenServices services
    // The work the screens start that outlives them (ScreenWork); each screen
    // takes its own through its own property.
    required property ScreenWork work
    // The window's save dialog (SharedSaveDialog), which the savers of every
    // screen share.
    required property SharedSaveDialog sharedSaveDialog

    MainViewModel {
        id: view
        navigation: root.store.navigation
        session: root.store.session
        settings: root.store.settingsStore
        guide: root.guide
        demo: root.demo
        onShowWelcomeSheetChanged: showWelcomeSheet ? welcomePopup.open() : welcomePopup.close()
        onShowDemoCleanupAlertChanged: showDemoCleanupAlert ? cleanupDialog.open() : cleanupDialog.close()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SidebarView {
            Layout.preferredWidth: 300
            Layout.fillHeight: true
            settings: root.store.settingsStore
            session: root.store.session
            roster: root.store.roster
            navigation: root.store.navigation
            requestStore: root.store.requestStore
            messageStore: root.store.messageStore
            webSocket: root.store.webSocket
            guide: root.guide
            demo: root.demo
            windows: root.windows
            layoutSpace: root
            onHighlightFrameReported: frame => view.reportHighlightFrame(frame)
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.divider
        }

        // While the guide's card shows, the screen it explains moves aside for
        // it: the card lies in this strip, never over the screen's controls.
        // In a window too narrow for the strip it lies over the sidebar instead.
        Item {
            id: guideStrip
            objectName: "guideStrip"
            visible: guidePanel.visible && !guidePanel.overSidebar
            Layout.preferredWidth: visible ? guidePanel.x + guidePanel.width + 10 - x : 0
            Layout.fillHeight: true
        }

        ColumnLayout {
            id: detail
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Update banner.
            Rectangle {
                objectName: "updateBanner"
                Layout.fillWidth: true
                visible: view.showsUpdateBanner
                implicitHeight: bannerRow.implicitHeight + 14
                color: Theme.accent

                RowLayout {
                    id: bannerRow
                    anchors { fill: parent; leftMargin: 14; rightMargin: 14; topMargin: 7; bottomMargin: 7 }
                    spacing: 8
                    SymbolImage {
                        symbol: "arrow.down.circle.fill"
                        color: "white"
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: Tr.t("update_available", Tr.language).arg(view.updateVersion)
                        font.pixelSize: Theme.caption
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        visible: view.updateDownloadUrl.toString().length > 0
                        text: Tr.t("update_download", Tr.language)
                        font.pixelSize: Theme.caption
                        font.weight: Font.DemiBold
                        font.underline: true
                        color: "white"
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Qt.openUrlExternally(view.updateDownloadUrl)
                        }
                    }
                    AbstractButton {
                        implicitWidth: closeGlyph.implicitWidth
                        implicitHeight: closeGlyph.implicitHeight
                        contentItem: SymbolImage {
                            id: closeGlyph
                            symbol: "xmark"
                            size: Theme.caption2
                            color: Qt.rgba(1, 1, 1, 0.8)
                        }
                        onClicked: view.dismissUpdate()
                    }
                }
            }

            // The screen of the selected destination, with its quick tip along the bottom.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Loader {
                    id: screen
                    objectName: "detailScreen"
                    anchors { left: parent.left; right: parent.right; top: parent.top; bottom: tip.top }
                    // A new screen each time its destination is selected, made once: the
                    // component changes with the destination (forcing one more reload on top
                    // made every screen twice, and the second one's layout could stay empty).
                    sourceComponent: {
                        switch (view.destination) {
                        case "":
                            return null
                        case "dashboard":
                            return dashboardScreen
                        case "requests":
                            return requestsScreen
                        case "events":
                            return eventsScreen
                        case "overlay":
                            return overlayScreen
                        case "profiles":
                            return profilesScreen
                        case "qrCode":
                            return qrScreen
                        case "media":
                            return mediaScreen
                        case "statistics":
                            return statsScreen
                        case "webConsole":
                            return webConsoleScreen
                        case "messages":
                            return messagesScreen
                        case "moderation":
                            return moderationScreen
                        case "contests":
                            return root.contests ? contestsScreen : placeholder
                        case "settings":
                            return settingsScreen
                        case "adManager":
                            return adsScreen
                        case "library":
                            return libraryScreen
                        case "musikImport":
                            return musikImportScreen
                        case "playlists":
                            return playlistsScreen
                        default:
                            return placeholder
                        }
                    }
                }

                Component {
                    id: eventsScreen
                    EventManagementView {
                        settings: root.store.settingsStore
                        roster: root.store.roster
                        session: root.store.session
                        requests: root.store.requests
                        deck: root.store.deck
                        navigation: root.store.navigation
                        eventCalls: root.services.eventCalls
                        eventActions: root.work.eventActions
                        sharedSaveDialog: root.sharedSaveDialog
                        designerDrafts: root.services.designerDrafts
                    }
                }

                Component {
                    id: overlayScreen
                    OverlayView { overlayFeed: root.store.overlayFeed; adService: root.store.adService }
                }

                Component {
                    id: profilesScreen
                    ProfilesView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        profilesCalls: root.services.profilesCalls
                        profileActions: root.work.profileActions
                    }
                }

                Component {
                    id: qrScreen
                    QRView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        profilesCalls: root.services.profilesCalls
                        sharedSaveDialog: root.sharedSaveDialog
                    }
                }

                Component {
                    id: mediaScreen
                    MediaView {
                        settings: root.store.settingsStore
                        roster: root.store.roster
                        session: root.store.session
                        profilesCalls: root.services.profilesCalls
                        sharing: root.services.sharing
                        storyExports: root.services.storyExports
                        designerDrafts: root.services.designerDrafts
                        sharedSaveDialog: root.sharedSaveDialog
                    }
                }

                Component {
                    id: statsScreen
                    StatsView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        requestStore: root.store.requestStore
                        messageStore: root.store.messageStore
                        profilesCalls: root.services.profilesCalls
                        sharedSaveDialog: root.sharedSaveDialog
                    }
                }

                Component {
                    id: webConsoleScreen
                    WebConsoleView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        auth: root.auth
                    }
                }

                Component {
                    id: messagesScreen
                    MessagesView {
                        settings: root.store.settingsStore
                        roster: root.store.roster
                        messages: root.store.messages
                        messageStore: root.store.messageStore
                        client: root.services.client
                    }
                }

                Component {
                    id: moderationScreen
                    ModerationView {
                        settings: root.store.settingsStore
                        messageStore: root.store.messageStore
                        client: root.services.client
                    }
                }

                Component {
                    id: contestsScreen
                    ContestView { settings: root.store.settingsStore; service: root.contests }
                }

                Component {
                    id: settingsScreen
                    SettingsView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        navigation: root.store.navigation
                        djManager: root.store.djManager
                        auth: root.auth
                        client: root.services.client
                        streamingSecrets: root.services.streamingSecrets
                        spotify: root.services.spotify
                        serverSwitches: root.work.serverSwitches
                        cdjSource: root.services.cdjSource
                        help: SettingsHelpBridge { guide: root.guide; demo: root.demo }
                    }
                }

                Component {
                    id: adsScreen
                    AdManagerView { settings: root.store.settingsStore; adService: root.store.adService }
                }

                Component {
                    id: libraryScreen
                    LibraryView {
                        settings: root.store.settingsStore
                        roster: root.store.roster
                        navigation: root.store.navigation
                        libraryCalls: root.services.libraryCalls
                        localSources: root.services.localSources
                    }
                }

                Component {
                    id: musikImportScreen
                    MusikImportView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        navigation: root.store.navigation
                        libraryCalls: root.services.libraryCalls
                        localSources: root.services.localSources
                        playlistImports: root.work.playlistImports
                        spotifyMatchScreen: Component {
                            SpotifyMatchView {
                                settings: root.store.settingsStore
                                session: root.store.session
                                matchServices: root.services.matchServices
                                exportTargets: root.services.exportTargets
                                matchImports: root.work.spotifyImports
                            }
                        }
                        appleMusicMatchScreen: Component {
                            AppleMusicMatchView {
                                settings: root.store.settingsStore
                                session: root.store.session
                                matchServices: root.services.matchServices
                                matchImports: root.work.appleMusicImports
                            }
                        }
                    }
                }

                Component {
                    id: playlistsScreen
                    PlaylistsView {
                        settings: root.store.settingsStore
                        roster: root.store.roster
                        playlistsCalls: root.services.playlistsCalls
                        exportTargets: root.services.exportTargets
                        rematchImports: root.work.rematchImports
                        rematchLibraries: root.services.rematchLibraries
                    }
                }

                Component {
                    id: placeholder
                    ScreenPlaceholder { titleKey: view.screenTitleKey }
                }

                Component {
                    id: dashboardScreen
                    DashboardView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        requests: root.store.requests
                        messages: root.store.messages
                        deck: root.store.deck
                        navigation: root.store.navigation
                        webSocket: root.store.webSocket
                        notificationStore: root.notifications
                        sharedSaveDialog: root.sharedSaveDialog
                    }
                }

                Component {
                    id: requestsScreen
                    RequestsView {
                        settings: root.store.settingsStore
                        session: root.store.session
                        requests: root.store.requests
                        deck: root.store.deck
                    }
                }

                QuickTip {
                    id: tip
                    objectName: "quickTip"
                    anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
                    width: parent.width
                    tipEnabled: view.showsTip
                    textKey: view.tipText
                    detailsKey: view.tipDetails
                    helpAnchor: view.tipHelpAnchor
                    localeName: view.language
                }

                // Seen together with the screen's own clicks, never instead of them.
                TapHandler {
                    gesturePolicy: TapHandler.DragThreshold
                    grabPermissions: PointerHandler.ApprovesTakeOverByAnything
                    onTapped: view.detailClicked()
                }
            }
        }
    }

    OnboardingGuidePanel {
        id: guidePanel
        objectName: "guidePanel"
        // The narrowest the screens are laid out for: their width beside the
        // strip at the default window size (1,200 px).
        readonly property real minimumScreenWidth: 580
        readonly property real sidebarWidth: 301
        // Beside the sidebar the strip would leave the screen less than it
        // needs (a window narrower than the default): the card lies over the
        // sidebar, under or above the highlighted row, and the screen keeps
        // the whole detail column.
        readonly property bool overSidebar: root.width - (view.panelOffsetX + 300 + 10) < minimumScreenWidth
        readonly property rect row: view.highlightedItemFrame
        // Room for the sidebar's guide bar at its foot.
        readonly property real sidebarFoot: 48
        readonly property real underRow: row.y + row.height + 6
        readonly property real aboveRow: row.y - height - 6
        // Where the card comes to rest (it glides there), whole inside the
        // window: in the strip at one place for every step (view.panelY), over
        // the sidebar under or above the highlighted row, never on it.
        readonly property real restingY: !overSidebar ? view.panelY
                                         : underRow + height <= root.height - sidebarFoot ? underRow
                                         : Math.max(8, aboveRow)
        visible: view.showsGuidePanel
        guide: root.guide
        x: overSidebar ? 8 : view.panelOffsetX
        width: overSidebar ? sidebarWidth - 17 : 300
        y: restingY
        Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }

    Popup {
        id: welcomePopup
        objectName: "welcomeSheet"
        modal: true
        anchors.centerIn: parent
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: if (view.showWelcomeSheet) view.dismissWelcome()
        background: Rectangle { color: Theme.background; radius: 12; border.color: Theme.divider }
        contentItem: GuideWelcomeSheet {
            onCompleted: loadDemo => view.completeWelcome(loadDemo)
        }
    }

    Dialog {
        id: cleanupDialog
        objectName: "demoCleanupAlert"
        modal: true
        anchors.centerIn: parent
        width: 360
        title: Tr.t("onboarding_ui_demo_cleanup_title", Tr.language)
        closePolicy: Popup.NoAutoClose
        Label {
            width: parent.width
            text: Tr.t("onboarding_ui_demo_cleanup_body", Tr.language)
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                text: Tr.t("onboarding_ui_demo_delete", Tr.language)
                palette.buttonText: Theme.red
                onClicked: view.resolveDemoCleanup(true)
            }
            Button {
                text: Tr.t("onboarding_ui_demo_keep", Tr.language)
                onClicked: view.resolveDemoCleanup(false)
            }
        }
    }

    Component.onCompleted: view.appeared()
}
