import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.App
import Jukora.Live
import Jukora.Ui

// The left column: header, the destinations in five sections with their
// counters and the guide's glow, and the guide strip while the guide runs.
Rectangle {
    id: root
    objectName: "sidebar"

    required property SettingsStore settings
    required property EventSession session
    required property EventRoster roster
    required property NavigationState navigation
    required property RequestStore requestStore
    required property MessageStore messageStore
    required property WebSocketManager webSocket
    required property OnboardingGuideManager guide
    required property DemoDataManager demo
    required property WindowActions windows
    // The item the glowing row's frame is measured in.
    property Item layoutSpace: root
    // The glowing row's frame, in layoutSpace's coordinates.
    signal highlightFrameReported(rect frame)

    // Phase of the glow's pulse; set once when the sidebar comes on screen.
    property bool glowPulse: false

    color: Theme.sidebarBackground

    SidebarViewModel {
        id: sidebar
        navigation: root.navigation
        session: root.session
        requestStore: root.requestStore
        messageStore: root.messageStore
        guide: root.guide
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SidebarHeaderView {
            id: header
            Layout.fillWidth: true
            settings: root.settings
            session: root.session
            roster: root.roster
            webSocket: root.webSocket
            messageStore: root.messageStore
            demo: root.demo
            windows: root.windows
        }

        Flickable {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 16
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: Qt.callLater(root.reportGlowFrame)

            Column {
                id: sections
                width: list.width
                topPadding: 8
                spacing: 10

                Repeater {
                    model: sidebar.sections
                    delegate: Column {
                        id: section
                        required property var modelData
                        width: sections.width
                        spacing: 1

                        Label {
                            visible: section.modelData.title.length > 0
                            leftPadding: 18
                            bottomPadding: 3
                            textFormat: Text.PlainText
                            text: Tr.t(section.modelData.title, Tr.language)
                            font.pixelSize: Theme.caption
                            font.weight: Font.DemiBold
                            color: Theme.tertiaryText
                        }

                        Repeater {
                            model: section.modelData.rows
                            delegate: Item {
                                id: row
                                required property var modelData
                                readonly property bool selected: sidebar.selected === modelData.destination
                                readonly property bool glows: modelData.glows
                                objectName: "row_" + modelData.destination
                                width: section.width
                                height: 30

                                onGlowsChanged: Qt.callLater(root.reportGlowFrame)
                                onYChanged: if (glows) Qt.callLater(root.reportGlowFrame)

                                Rectangle {
                                    anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                                    radius: 6
                                    color: row.selected ? Theme.selection : (rowMouse.containsMouse ? Qt.rgba(0.5, 0.5, 0.5, 0.1) : "transparent")
                                }
                                // The guide's glow on the row its current step is about.
                                Rectangle {
                                    anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                                    visible: row.glows
                                    radius: 6
                                    color: Qt.rgba(0.69, 0.32, 0.87, 0.12)
                                    border.width: 1.5
                                    // Only the glowing row pulses: an animation on a hidden row
                                    // would keep the window redrawing for nothing.
                                    border.color: Qt.rgba(0.69, 0.32, 0.87, row.glows && root.glowPulse ? 0.75 : 0.2)
                                    Behavior on border.color {
                                        enabled: row.glows
                                        ColorAnimation { duration: 1100; easing.type: Easing.InOutQuad }
                                    }
                                }

                                RowLayout {
                                    anchors { fill: parent; leftMargin: 18; rightMargin: 18 }
                                    spacing: 8
                                    SymbolImage {
                                        symbol: row.modelData.icon
                                        size: Theme.body
                                        color: row.selected ? Theme.accent : Theme.secondaryText
                                        Layout.preferredWidth: 20
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        textFormat: Text.PlainText
                                        text: Tr.t(row.modelData.title, Tr.language)
                                        font.pixelSize: Theme.body
                                        color: Theme.primaryText
                                        elide: Text.ElideRight
                                    }
                                    Rectangle {
                                        objectName: "badge_" + row.modelData.destination
                                        visible: row.modelData.badge > 0
                                        implicitWidth: badgeText.implicitWidth + 12
                                        implicitHeight: badgeText.implicitHeight + 4
                                        radius: height / 2
                                        color: row.modelData.badgeColor === "red" ? Theme.fillRed : Theme.fillOrange
                                        Label {
                                            id: badgeText
                                            anchors.centerIn: parent
                                            textFormat: Text.PlainText
                                            text: String(row.modelData.badge)
                                            font.pixelSize: Theme.caption2
                                            font.weight: Font.Bold
                                            color: "white"
                                        }
                                    }
                                }

                                MouseArea {
                                    id: rowMouse
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: sidebar.select(row.modelData.destination)
                                }
                            }
                        }
                    }
                }
            }
        }

        // The header's notice (an outcome not known yet, another event still
        // live), below the destinations: coming or going, it moves none of
        // them; the list above gives up the room from its end.
        Rectangle {
            objectName: "liveNotice"
            visible: header.liveNotice.length > 0
            Layout.fillWidth: true
            implicitHeight: noticeText.implicitHeight + 12
            color: Theme.barMaterial
            Rectangle {
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 1
                color: Theme.divider
            }
            RowLayout {
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
                spacing: 6
                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.triangle.fill"
                    size: Theme.caption
                    color: Theme.orange
                }
                Label {
                    id: noticeText
                    objectName: "liveNoticeText"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: header.liveNotice
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.orange
                }
            }
        }

        GuideMiniBadge {
            Layout.fillWidth: true
            visible: root.guide.isActive
            guide: root.guide
        }
    }

    // Reports the frame of the glowing row, if one glows.
    function reportGlowFrame() {
        const row = findGlowing(sections)
        if (row && root.layoutSpace)
            root.highlightFrameReported(row.mapToItem(root.layoutSpace, 0, 0, row.width, row.height))
    }
    function findGlowing(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.glows === true)
                return child
            const found = findGlowing(child)
            if (found)
                return found
        }
        return null
    }

    Timer {
        // The pulse runs for ever once the sidebar is on screen.
        interval: 1100
        running: root.visible
        repeat: true
        triggeredOnStart: true
        onTriggered: root.glowPulse = !root.glowPulse
    }
}
