import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One event of the list: status dot, name with the vote-only badge, DJ and
// start, the online switch and the context menu. Every control only calls
// back; the screen does the work.
Item {
    id: row

    required property var entry   // the "entry" role of EventManagementViewModel.rows
    property bool isConnecting: false
    property bool isExporting: false

    signal goOnline()
    signal goOffline()
    signal edit()
    signal qrCode()
    signal copy()
    signal remove()
    signal exportRequests()
    signal toggleVoteOnly(bool on)

    implicitHeight: content.implicitHeight + 10
    implicitWidth: content.implicitWidth

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: row.entry.isActive ? Qt.rgba(0.49, 0.23, 0.93, 0.08) : "transparent"
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                menu.popup()
            else
                row.edit()
        }
    }

    RowLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 6; rightMargin: 6 }
        spacing: 12

        Rectangle {
            objectName: "statusDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: row.entry.isOnline ? Theme.green : Qt.rgba(0.56, 0.56, 0.58, 0.3)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 0
            clip: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                FittingLabel {
                    objectName: "eventName"
                    text: row.entry.eventName
                    font.pixelSize: Theme.body
                    font.weight: row.entry.isActive ? Font.DemiBold : Font.Normal
                    color: Theme.primaryText
                }
                Label {
                    objectName: "voteOnlyBadge"
                    visible: row.entry.isVoteOnly
                    text: Tr.t("event_badge_vote_only", Tr.language)
                    font.pixelSize: Theme.caption2
                    font.weight: Font.DemiBold
                    color: "white"
                    leftPadding: 5
                    rightPadding: 5
                    topPadding: 1
                    bottomPadding: 1
                    background: Rectangle { radius: height / 2; color: Theme.orange }
                }
                // The rest of the width: the switch keeps its column in every row.
                Item { Layout.fillWidth: true }
            }
            // The DJ and the start: the start is never cut; where both do not
            // fit one line it takes the next, and only a DJ name longer than
            // the line is cut.
            Flow {
                id: djAndStart
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    width: Math.min(implicitWidth, djAndStart.width)
                    spacing: 8
                    SymbolImage { symbol: "person" }
                    FittingLabel {
                        objectName: "djNameLabel"
                        text: row.entry.djName
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                }
                RowLayout {
                    visible: row.entry.hasStart
                    spacing: 8
                    SymbolImage {
                        symbol: "calendar"
                        color: row.entry.startIsFuture ? Theme.blue : Theme.secondaryText
                    }
                    Label {
                        objectName: "startLabel"
                        textFormat: Text.PlainText
                        text: row.entry.startText
                        font.pixelSize: Theme.caption
                        color: row.entry.startIsFuture ? Theme.blue : Theme.secondaryText
                    }
                }
            }
        }

        Switch {
            objectName: "onlineSwitch"
            checked: row.entry.isOnline
            enabled: !row.isConnecting
            scale: 0.8
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => row.entry.isOnline)
                if (wanted)
                    row.goOnline()
                else
                    row.goOffline()
            }
        }
    }

    Menu {
        id: menu
        SymbolMenuItem {
            text: Tr.t("event_vote_only_tooltip", Tr.language)
            symbol: row.entry.isVoteOnly ? "checkmark.circle.fill" : "hand.thumbsup"
            onTriggered: row.toggleVoteOnly(!row.entry.isVoteOnly)
        }
        SymbolMenuItem {
            text: Tr.t("event_qr_title", Tr.language)
            symbol: "qrcode"
            onTriggered: row.qrCode()
        }
        MenuSeparator {}
        SymbolMenuItem {
            text: Tr.t("event_copy_title", Tr.language)
            symbol: "doc.on.doc"
            onTriggered: row.copy()
        }
        MenuItem {
            text: Tr.t(row.entry.hasNewRequests ? "event_export_new_tooltip" : "event_update_playlist_tooltip", Tr.language)
            enabled: row.entry.hasConfirmedRequests && !row.isExporting
            onTriggered: row.exportRequests()
        }
        MenuSeparator {}
        SymbolMenuItem {
            text: Tr.t("btn_delete", Tr.language)
            symbol: "trash"
            onTriggered: row.remove()
        }
    }
}
