import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// A ranked request with its marks, confirm, played, the file's availability,
// the file drag and, for VirtualDJ, the deck buttons.
Rectangle {
    id: root
    property SettingsStore settings: null
    property EventSession session: null
    property RequestDesk requests: null
    property DeckHandOff deck: null
    property CompactTopVotesTabModel tab
    property real sizeOffset: 0
    property CompactColors colors
    // The list's hold: a press acts on the request it began on, once.
    property ListHold hold
    // A press the hold refused flashes the row.
    RowPressFlash { hold: root.hold; rowKey: root.requestId }
    // The loaded event is not offline: the row offers confirm.
    property bool canConfirm: true
    // The request left the list while the pointer was over it.
    required property bool rowLeft
    required property int rowIndex
    required property int rank
    required property var requestId
    required property var request
    required property string title
    required property string artist
    required property string guestName
    required property string keyNotation
    required property string status
    required property int voteCount
    required property bool hasBpm
    required property int bpm
    required property bool isHot
    required property bool inLibrary
    required property string localPath
    required property bool canLoadToDeck
    required property string availability

    implicitHeight: column.implicitHeight + (rowError.visible ? rowError.height + 4 : 0)
    color: colors.rowBackground(rowIndex)
    enabled: !rowLeft
    opacity: rowLeft ? 0.4 : 1

    CompactTopVoteRowModel {
        id: row
        requests: root.requests
        session: root.session
        deck: root.deck
        settings: root.settings
        request: root.request
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 0
        Item {
            Layout.fillWidth: true
            implicitHeight: main.implicitHeight + 12
            RowLayout {
                id: main
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 8 }
                spacing: 4
                Text {
                    Layout.preferredWidth: 22 + root.sizeOffset
                    textFormat: Text.PlainText
                    text: "#" + root.rank
                    font.pixelSize: 10 + root.sizeOffset
                    font.bold: true
                    color: root.colors.secondaryText
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    MarqueeText {
                        Layout.fillWidth: true
                        text: root.title
                        font.pixelSize: 11 + root.sizeOffset
                        font.weight: Font.Medium
                        color: root.colors.primaryText
                    }
                    RowLayout {
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            text: root.artist
                            elide: Text.ElideRight
                            font.pixelSize: 10 + root.sizeOffset
                            color: root.colors.secondaryText
                        }
                        RowLayout {
                            visible: root.voteCount >= 1
                            spacing: 2
                            SymbolImage { size: 8 + root.sizeOffset - 3; color: root.colors.blue; symbol: "hand.thumbsup.fill" }
                            Text { objectName: "voteCount"; textFormat: Text.PlainText; text: root.voteCount; font.pixelSize: 9 + root.sizeOffset; font.bold: true; color: root.colors.blue }
                        }
                        CompactHotMark { visible: root.isHot; sizeOffset: root.sizeOffset }
                        CompactBadge { visible: root.hasBpm; text: root.bpm; sizeOffset: root.sizeOffset; fill: root.colors.quaternaryFill; textColor: root.colors.primaryText }
                        CompactBadge { visible: root.keyNotation.length > 0; text: root.keyNotation; sizeOffset: root.sizeOffset; fill: Qt.rgba(0.04, 0.52, 1, 0.15); textColor: root.colors.primaryText }
                        Text { visible: root.guestName.length > 0; textFormat: Text.PlainText; horizontalAlignment: Text.AlignLeft; text: root.guestName; font.pixelSize: 8 + root.sizeOffset; color: root.colors.purple }
                    }
                }
                RowLayout {
                    spacing: 6
                    CompactLibraryMark { inLibrary: root.inLibrary; sizeOffset: root.sizeOffset + 1; onCopyRequested: row.copySearchText() }
                    AvailabilitySlot {
                        availability: root.availability
                        sizeOffset: root.sizeOffset
                        onDownloadRequested: root.tab.downloadFromCloud(root.requestId)
                    }
                    CompactIconButton {
                        objectName: "confirmButton"
                        visible: root.status === "pending" && root.canConfirm
                        symbol: "checkmark.circle.fill"
                        size: 12 + root.sizeOffset
                        tint: root.colors.green
                        tooltipKey: "compact_confirm_request"
                        onPressed: root.hold.pressed(root.requestId, root.rowIndex)
                        onClicked: if (root.hold.acts(root.requestId)) row.confirm()
                    }
                    CompactIconButton {
                        objectName: "playedButton"
                        symbol: "play.circle.fill"
                        size: 14 + root.sizeOffset
                        tint: root.colors.blue
                        tooltipKey: "compact_mark_played"
                        onPressed: root.hold.pressed(root.requestId, root.rowIndex)
                        onClicked: if (root.hold.acts(root.requestId)) row.markPlayed()
                    }
                }
            }
            DragSourceOverlay {
                anchors.fill: parent
                visible: root.inLibrary && root.availability === "local"
                filePath: root.localPath
                trackTitle: root.title
                trackArtist: root.artist
            }
        }
        DeckButtons {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 4
            visible: root.canLoadToDeck
            sizeOffset: root.sizeOffset
            onDeckChosen: deck => row.loadToDeck(deck)
        }
    }

    Text {
        id: rowError
        objectName: "rowError"
        // Under the column by its anchors, not inside the layout: its wrapped
        // height then always counts in the row's, so the row grows with it and
        // the error never lies over the next row.
        anchors { left: parent.left; right: parent.right; top: column.bottom; leftMargin: 8; rightMargin: 8 }
        visible: row.errorText.length > 0
        text: row.errorText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        font.pixelSize: 9 + root.sizeOffset
        color: row.errorIsUnsure ? root.colors.secondaryText : root.colors.red
    }

    Component.onCompleted: if (tab) tab.rowAppeared(requestId)
    Component.onDestruction: if (tab) tab.rowDisappeared(requestId)
}
