import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// The dashboard: connecting, no event, or the event's cards.
Rectangle {
    id: root
    objectName: "dashboardView"

    required property SettingsStore settings
    required property EventSession session
    required property RequestDesk requests
    required property MessageDesk messages
    required property DeckHandOff deck
    required property NavigationState navigation
    required property WebSocketManager webSocket
    property NotificationStore notificationStore: null
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    readonly property DashboardViewModel model: view

    color: Theme.background

    DashboardViewModel {
        id: view
        session: root.session
        messages: root.messages
        navigation: root.navigation
        notificationStore: root.notificationStore
        webSocket: root.webSocket
    }

    Loader {
        anchors.fill: parent
        sourceComponent: view.state === "connecting" ? connecting : view.state === "event" ? eventContent : noEvent
    }

    Component {
        id: connecting
        Rectangle {
            objectName: "dashboardConnecting"
            color: Theme.barMaterial
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 16
                Spinner { Layout.alignment: Qt.AlignHCenter; running: true; scale: 1.5 }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Tr.t("dashboard_connecting", Tr.language)
                    color: Theme.secondaryText
                }
                // The connect has run for a while: what it waits for.
                Label {
                    objectName: "connectingSlowly"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    visible: view.connectingSlowly
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("dashboard_connecting_slow", Tr.language)
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
            }
        }
    }

    Component {
        id: noEvent
        ColumnLayout {
            objectName: "dashboardNoEvent"
            spacing: 20
            NotificationBannerView {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 16
                notifications: root.notificationStore
            }
            Item { Layout.fillHeight: true }
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                symbol: "calendar.badge.clock"
                size: 53
                color: Qt.rgba(0.5, 0.5, 0.5, 0.6)
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: Tr.t("dashboard_no_event_title", Tr.language)
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 360
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.t("dashboard_no_event_message", Tr.language)
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            Button {
                objectName: "openEventsButton"
                Layout.alignment: Qt.AlignHCenter
                highlighted: true
                text: Tr.t("dashboard_open_events", Tr.language)
                icon.width: 0
                onClicked: view.openEvents()
            }
            Label {
                objectName: "connectionDown"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.maximumWidth: 420
                visible: view.connectionDown
                text: Tr.t("dashboard_connecting_slow", Tr.language)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.caption2
                color: Theme.orange
            }
            Label {
                objectName: "connectionError"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.maximumWidth: 420
                visible: view.connectionError.length > 0
                textFormat: Text.PlainText
                text: view.connectionError
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.caption2
                color: Theme.tertiaryText
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: eventContent
        ScrollView {
            objectName: "dashboardEvent"
            contentWidth: availableWidth
            // Shown whenever there is more to scroll to, and only then.
            ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ColumnLayout {
                width: parent.width
                spacing: 20
                Item { implicitHeight: 0 }
                NotificationBannerView {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    notifications: root.notificationStore
                }
                // A failed confirm or decline shows here too.
                RowLayout {
                    objectName: "connectionError"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: view.connectionError.length > 0
                    spacing: 6
                    SymbolImage { color: Theme.orange; symbol: "exclamationmark.triangle.fill" }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: view.connectionError
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.caption
                        color: Theme.orange
                    }
                }
                // The live channel has been down a while: the service does not answer.
                RowLayout {
                    objectName: "connectionDown"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: view.connectionDown
                    spacing: 6
                    SymbolImage { color: Theme.orange; symbol: "exclamationmark.triangle.fill" }
                    Label {
                        Layout.fillWidth: true
                        text: Tr.t("dashboard_connecting_slow", Tr.language)
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.caption
                        color: Theme.orange
                    }
                }
                NowPlayingBar {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: view.hasNowPlaying
                    title: view.nowPlayingTitle
                    artist: view.nowPlayingArtist
                    upVotes: view.upVotes
                    downVotes: view.downVotes
                }
                VoteOnlyBanner {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    settings: root.settings
                    session: root.session
                    webSocket: root.webSocket
                }
                StatsCardsView {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    pendingCount: view.pendingCount
                    confirmedCount: view.confirmedCount
                    playedCount: view.playedCount
                    guestCount: view.guestCount
                }
                DashboardQRCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    settings: root.settings
                    session: root.session
                    sharedSaveDialog: root.sharedSaveDialog
                }
                RecentRequestsView {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 16
                    settings: root.settings
                    session: root.session
                    requests: root.requests
                    deck: root.deck
                    navigation: root.navigation
                }
            }
        }
    }

    Component.onCompleted: view.appeared()
}
