import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.App
import Jukora.Live
import Jukora.Ui

// Above the sidebar's list: logo, development badge, compact-window toggle,
// live channel state, guests and event name, and the track now playing; its
// height changes with none of them while an event is loaded.
Rectangle {
    id: root
    objectName: "sidebarHeader"

    required property SettingsStore settings
    required property EventSession session
    required property EventRoster roster
    required property WebSocketManager webSocket
    required property MessageStore messageStore
    required property DemoDataManager demo
    required property WindowActions windows

    // An outcome not known yet, or another event still live, while an event
    // is loaded. The sidebar shows it below its destinations: a line coming
    // or going here would move them under the pointer.
    readonly property string liveNotice: header.hasEvent ? header.liveNotice : ""

    color: Theme.barMaterial
    implicitHeight: content.implicitHeight

    SidebarHeaderViewModel {
        id: header
        session: root.session
        roster: root.roster
        webSocket: root.webSocket
        messageStore: root.messageStore
        settings: root.settings
        demo: root.demo
        windows: root.windows
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: header.isDemoActive ? 4 : 12
            spacing: 0

            // Top row.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                // The logo gives way to the toggle when the row is narrow.
                Image {
                    Layout.preferredHeight: 64
                    Layout.fillWidth: true
                    Layout.maximumWidth: 64 * sourceSize.width / Math.max(1, sourceSize.height)
                    Layout.alignment: Qt.AlignBottom
                    horizontalAlignment: Image.AlignLeft
                    source: "qrc:/jukora/images/JukoraLogoBig.png"
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                }
                Rectangle {
                    objectName: "devBadge"
                    visible: header.showsDevBadge
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: devText.implicitWidth + 10
                    implicitHeight: devText.implicitHeight + 4
                    radius: 4
                    color: Theme.orange
                    Label {
                        id: devText
                        anchors.centerIn: parent
                        text: Tr.t("sidebar_dev_badge", Tr.language)
                        font.pixelSize: Theme.caption2
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
                Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
                RowLayout {
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 4
                    spacing: 6

                    AbstractButton {
                        id: compactToggle
                        objectName: "compactToggle"
                        implicitWidth: toggleRow.implicitWidth + 16
                        implicitHeight: toggleRow.implicitHeight + 6
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: Tr.t("compact_open_tooltip", Tr.language)
                        background: Rectangle {
                            radius: height / 2
                            color: header.isCompactOpen ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                            border.width: 1
                            border.color: header.isCompactOpen ? "transparent" : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.45)
                        }
                        contentItem: Item {
                            RowLayout {
                                id: toggleRow
                                anchors.centerIn: parent
                                spacing: 4
                                SymbolImage {
                                    symbol: header.isCompactOpen ? "rectangle.on.rectangle.fill" : "rectangle.on.rectangle"
                                    size: Theme.caption2
                                    color: header.isCompactOpen ? "white" : Theme.link
                                }
                                Label {
                                    text: Tr.t("compact_button_label", Tr.language)
                                    font.pixelSize: Theme.caption2
                                    font.weight: Font.DemiBold
                                    color: header.isCompactOpen ? "white" : Theme.link
                                }
                            }
                        }
                        onClicked: header.toggleCompact()
                        Component.onCompleted: header.appeared()
                    }

                    // The live channel's state.
                    Item {
                        objectName: "connectionDot"
                        implicitWidth: 12
                        implicitHeight: 12
                        Rectangle {
                            anchors.centerIn: parent
                            visible: header.connectionState !== "connecting"
                            width: 8
                            height: 8
                            radius: 4
                            color: header.connectionState === "connected" ? Theme.green
                                 : header.connectionState === "error" ? Theme.red : Theme.grey
                        }
                        Spinner {
                            anchors.centerIn: parent
                            visible: header.connectionState === "connecting"
                            running: visible
                            width: 24
                            height: 24
                            scale: 0.5
                        }
                    }
                }
            }

            // Guests and the event's name.
            RowLayout {
                visible: header.hasEvent
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 4
                // An offline event takes no guests: it says so instead of a count.
                Label {
                    objectName: "eventOffline"
                    visible: !header.isEventOnline && !header.isSwitching && !header.isLiveUnsure
                    text: Tr.t("sidebar_event_offline", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
                GuestPresenceView {
                    visible: header.isEventOnline && !header.isLiveUnsure
                    total: header.guestTotal
                    active: header.guestActive
                    idle: header.guestIdle
                    hidden: header.guestHidden
                }
                Label { visible: !header.isSwitching; text: "·"; font.pixelSize: Theme.caption2; color: Theme.tertiaryText }
                Label {
                    objectName: "eventName"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: header.eventName
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
            }

            // The track now playing with the guests' votes. Its room is kept
            // while an event is loaded, shown or not: a track that starts or
            // stops never moves the destinations below under the pointer.
            ColumnLayout {
                objectName: "nowPlaying"
                visible: header.hasEvent
                opacity: header.showsNowPlaying ? 1 : 0
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 4
                RowLayout {
                    spacing: 5
                    Layout.fillWidth: true
                    SymbolImage { symbol: "music.note"; size: Theme.caption2; color: Theme.purple }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: header.nowPlayingTitle
                        elide: Text.ElideRight
                        font.pixelSize: Theme.caption2
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                }
                Label {
                    // The line stays without an artist, for the same reason.
                    opacity: header.nowPlayingArtist.length > 0 ? 1 : 0
                    Layout.fillWidth: true
                    leftPadding: 17
                    textFormat: Text.PlainText
                    text: header.nowPlayingArtist
                    elide: Text.ElideRight
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
                TrackVoteBar {
                    Layout.fillWidth: true
                    Layout.topMargin: 1
                    up: header.votesUp
                    down: header.votesDown
                }
            }
        }

        // Demo badge.
        Rectangle {
            objectName: "demoBadge"
            visible: header.isDemoActive
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 10
            implicitWidth: demoRow.implicitWidth + 20
            implicitHeight: demoRow.implicitHeight + 8
            radius: height / 2
            color: Qt.rgba(1, 0.58, 0, 0.12)
            RowLayout {
                id: demoRow
                anchors.centerIn: parent
                spacing: 5
                SymbolImage { symbol: "wand.and.stars"; size: Theme.caption2; color: Theme.orange }
                Label {
                    text: Tr.t("onboarding_ui_demo_badge", Tr.language)
                    font.pixelSize: Theme.caption2
                    font.weight: Font.DemiBold
                    color: Theme.orange
                }
            }
        }
    }
}
