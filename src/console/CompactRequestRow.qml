import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// A pending request in three lines: title with votes, artist with BPM and
// key, guest with library mark, confirm and decline.
Rectangle {
    id: root
    property SettingsStore settings: null
    property EventSession session: null
    property RequestDesk requests: null
    property DeckHandOff deck: null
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
    required property var requestId
    required property int rowIndex
    required property var request
    required property string title
    required property string artist
    required property string guestName
    required property string keyNotation
    required property int voteCount
    required property bool hasBpm
    required property int bpm
    required property bool isHot
    required property bool inLibrary

    implicitHeight: column.implicitHeight + 10
    color: colors.rowBackground(rowIndex)
    enabled: !rowLeft
    opacity: rowLeft ? 0.4 : 1

    CompactRequestRowModel {
        id: row
        requests: root.requests
        session: root.session
        deck: root.deck
        settings: root.settings
        request: root.request
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 8; rightMargin: 8; topMargin: 5 }
        spacing: 3
        RowLayout {
            spacing: 4
            MarqueeText {
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: 11 + root.sizeOffset
                font.weight: Font.Medium
                color: root.colors.primaryText
            }
            RowLayout {
                visible: root.voteCount >= 1
                spacing: 2
                SymbolImage { size: 8 + root.sizeOffset - 3; color: root.colors.blue; symbol: "hand.thumbsup.fill" }
                Text { objectName: "voteCount"; textFormat: Text.PlainText; text: root.voteCount; font.pixelSize: 9 + root.sizeOffset; font.bold: true; color: root.colors.blue }
            }
            CompactHotMark { visible: root.isHot; sizeOffset: root.sizeOffset }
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
            CompactBadge { visible: root.hasBpm; text: root.bpm; sizeOffset: root.sizeOffset; fill: root.colors.quaternaryFill; textColor: root.colors.primaryText }
            CompactBadge { visible: root.keyNotation.length > 0; text: root.keyNotation; sizeOffset: root.sizeOffset; fill: Qt.rgba(0.04, 0.52, 1, 0.15); textColor: root.colors.primaryText }
        }
        RowLayout {
            spacing: 6
            Text {
                visible: root.guestName.length > 0
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: root.guestName
                font.pixelSize: 9 + root.sizeOffset
                color: root.colors.purple
            }
            Item { Layout.fillWidth: true }
            CompactLibraryMark {
                inLibrary: root.inLibrary
                sizeOffset: root.sizeOffset
                onCopyRequested: row.copySearchText()
            }
            Button {
                objectName: "confirmButton"
                visible: root.canConfirm
                implicitWidth: 26 + root.sizeOffset
                implicitHeight: 18 + root.sizeOffset
                padding: 2
                highlighted: true
                palette.dark: root.colors.green
                contentItem: SymbolImage { size: 9 + root.sizeOffset - 3; color: "white"; symbol: "checkmark" }
                onPressed: root.hold.pressed(root.requestId, root.rowIndex)
                onClicked: if (root.hold.acts(root.requestId)) row.confirm()
            }
            Button {
                objectName: "declineButton"
                visible: root.canConfirm
                implicitWidth: 26 + root.sizeOffset
                implicitHeight: 18 + root.sizeOffset
                padding: 2
                palette.button: root.colors.quaternaryFill
                contentItem: SymbolImage { size: 9 + root.sizeOffset - 3; color: root.colors.primaryText; symbol: "xmark" }
                onPressed: root.hold.pressed(root.requestId, root.rowIndex)
                onClicked: if (root.hold.acts(root.requestId)) row.decline()
            }
        }
        Text {
            objectName: "rowError"
            // Its wrapped height, so the row grows and the error never lies over the next row.
            Layout.preferredHeight: contentHeight
            Layout.fillWidth: true
            Layout.leftMargin: 0
            Layout.rightMargin: 0
            visible: row.errorText.length > 0
            text: row.errorText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: 9 + root.sizeOffset
            color: row.errorIsUnsure ? root.colors.secondaryText : root.colors.red
        }
    }
}
