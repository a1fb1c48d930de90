import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live
import Jukora.WebService

// The whole content of the compact window: header, now playing, tab bar with
// badges and the selected tab.
Rectangle {
    id: root
    objectName: "compactDJView"
    required property SettingsStore settings
    required property EventSession session
    required property RequestDesk requests
    required property MessageDesk messages
    required property DeckHandOff deck
    required property WebSocketManager webSocket
    // The web service the messages tab reads the guests' bans from.
    required property APIClient client
    readonly property CompactDJViewModel model: view
    // An outcome not known yet, or another event still live (the sidebar
    // says the same); empty when there is none.
    property string liveNotice

    implicitWidth: 320
    color: colors.background

    CompactDJViewModel {
        id: view
        session: root.session
        requests: root.requests
        messages: root.messages
        webSocket: root.webSocket
    }

    CompactColors {
        id: colors
        dark: view.compactIsDark
    }
    // The tabs' look: inside a tab `colors` names the tab's own property.
    readonly property CompactColors look: colors

    readonly property var badgeColors: ({ red: colors.red, orange: colors.orange, green: colors.green })

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 6
            Rectangle {
                objectName: "connectionDot"
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                // Grey while the event is offline: connected, but not live.
                color: view.showsLive ? colors.green : view.isConnected ? colors.secondaryText : colors.red
            }
            Text {
                objectName: "compactTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: view.hasEvent ? view.eventName : Tr.t("compact_not_connected", Tr.language)
                elide: Text.ElideRight
                font.pixelSize: 11
                font.weight: view.hasEvent ? Font.DemiBold : Font.Normal
                color: view.hasEvent ? colors.primaryText : colors.secondaryText
            }
            Text {
                objectName: "eventOffline"
                visible: view.isEventOffline
                textFormat: Text.PlainText
                text: Tr.t("sidebar_event_offline", Tr.language)
                font.pixelSize: 10
                color: colors.secondaryText
            }
            RowLayout {
                spacing: 6
                CompactIconButton {
                    objectName: "smallerButton"
                    enabled: view.fontSizeStep > 0
                    opacity: enabled ? 1 : 0.4
                    symbol: "textformat.size.smaller"
                    size: 16
                    tint: colors.secondaryText
                    tooltipKey: "compact_text_smaller"
                    onClicked: view.decreaseFontSize()
                }
                // The text size step of the lists, 0 to 5; named where the
                // pointer rests on it, as the buttons beside it are.
                Text {
                    objectName: "fontSizeStep"
                    Layout.preferredWidth: 18
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: view.fontSizeStep
                    font.family: "monospace"
                    font.pixelSize: 16
                    color: colors.secondaryText
                    Accessible.name: stepTip.text
                    HoverHandler { id: stepHover }
                    ToolTip {
                        id: stepTip
                        visible: stepHover.hovered
                        text: Tr.t("compact_text_size", Tr.language)
                    }
                }
                CompactIconButton {
                    objectName: "largerButton"
                    enabled: view.fontSizeStep < 5
                    opacity: enabled ? 1 : 0.4
                    symbol: "textformat.size.larger"
                    size: 16
                    tint: colors.secondaryText
                    tooltipKey: "compact_text_larger"
                    onClicked: view.increaseFontSize()
                }
            }
            CompactIconButton {
                objectName: "lookButton"
                symbol: view.compactIsDark ? "moon.fill" : "sun.max.fill"
                size: 12
                tint: view.compactIsDark ? colors.secondaryText : colors.orange
                tooltipKey: view.compactIsDark ? "compact_enable_light_mode" : "compact_enable_dark_mode"
                onClicked: view.toggleDarkMode()
            }
            CompactIconButton {
                objectName: "pinButton"
                symbol: view.isAlwaysOnTop ? "pin.fill" : "pin.slash"
                size: 12
                tint: view.isAlwaysOnTop ? colors.blue : colors.secondaryText
                tooltipKey: view.isAlwaysOnTop ? "compact_always_on_top_active" : "compact_always_on_top_inactive"
                onClicked: view.toggleAlwaysOnTop()
            }
        }

        NowPlayingTopBar {
            objectName: "nowPlaying"
            Layout.fillWidth: true
            title: view.nowPlayingTitle
            artist: view.nowPlayingArtist
            upVotes: view.upVotes
            downVotes: view.downVotes
            colors: root.look
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: colors.divider }

        // Tab bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            spacing: 0
            Repeater {
                model: view.tabs
                delegate: Rectangle {
                    id: tabButton
                    required property var modelData
                    readonly property bool selected: view.selectedTab === modelData.id
                    objectName: "tab_" + modelData.id
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    implicitHeight: tabLabel.implicitHeight + 8
                    radius: 4
                    color: selected ? Qt.rgba(0.04, 0.52, 1, 0.12) : "transparent"
                    ColumnLayout {
                        id: tabLabel
                        anchors.centerIn: parent
                        spacing: 2
                        SymbolImage {
                            Layout.alignment: Qt.AlignHCenter
                            symbol: tabButton.modelData.icon
                            size: 10
                            color: tabButton.selected ? colors.primaryText : colors.secondaryText
                        }
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            textFormat: Text.PlainText
                            text: Tr.t(tabButton.modelData.labelKey, Tr.language)
                            font.pixelSize: 9
                            color: tabButton.selected ? colors.primaryText : colors.secondaryText
                        }
                    }
                    Text {
                        objectName: "badge"
                        visible: tabButton.modelData.badge > 0
                        anchors { right: parent.right; top: parent.top; rightMargin: 2; topMargin: 2 }
                        textFormat: Text.PlainText
                        text: tabButton.modelData.badge
                        font.pixelSize: 8
                        font.bold: true
                        color: "white"
                        leftPadding: 4
                        rightPadding: 4
                        topPadding: 1
                        bottomPadding: 1
                        Rectangle {
                            z: -1
                            anchors.fill: parent
                            radius: height / 2
                            color: root.badgeColors[tabButton.modelData.badgeColor]
                        }
                    }
                    TapHandler { onTapped: view.selectedTab = tabButton.modelData.id }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: colors.divider }

        Loader {
            id: content
            objectName: "tabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (view.selectedTab) {
                case "messages":
                    return messagesTab
                case "topVotes":
                    return topVotesTab
                case "wishlist":
                    return wishlistTab
                default:
                    return requestsTab
                }
            }
        }

        // Below the rows: coming or going, it moves none of them.
        Rectangle {
            objectName: "compactLiveNotice"
            Layout.fillWidth: true
            visible: root.liveNotice.length > 0
            implicitHeight: noticeText.implicitHeight + 8
            color: Theme.fillOrange
            Label {
                id: noticeText
                objectName: "compactLiveNoticeText"
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: root.liveNotice
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: "white"
            }
        }
    }

    Component { id: requestsTab; CompactRequestsTab { settings: root.settings; session: root.session; requests: root.requests; deck: root.deck; sizeOffset: view.sizeOffset; colors: root.look; eventOffline: view.isEventOffline } }
    Component { id: messagesTab; CompactMessagesTab { settings: root.settings; messages: root.messages; client: root.client; sizeOffset: view.sizeOffset; colors: root.look } }
    Component { id: topVotesTab; CompactTopVotesTab { settings: root.settings; session: root.session; requests: root.requests; deck: root.deck; sizeOffset: view.sizeOffset; colors: root.look; eventOffline: view.isEventOffline } }
    Component { id: wishlistTab; CompactWishlistTab { settings: root.settings; session: root.session; requests: root.requests; deck: root.deck; sizeOffset: view.sizeOffset; colors: root.look } }
}
