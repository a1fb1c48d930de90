import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// One request of the requests screen: what was asked, its marks, and the
// actions that fit its status.
Rectangle {
    id: root

    property SettingsStore settings: null
    property EventSession session: null
    property RequestDesk requests: null
    property DeckHandOff deck: null
    // The list's hold: a press acts on the request it began on, once.
    property ListHold hold
    // A press the hold refused flashes the row.
    RowPressFlash { hold: root.hold; rowKey: root.requestId }
    required property int index
    required property var request
    required property var requestId
    // The request left the tab while the pointer was over the list.
    required property bool rowLeft
    required property string title
    required property string artist
    required property string guestName
    required property string keyNotation
    required property string timeText
    required property int voteCount
    required property string status
    required property bool hasBpm
    required property int bpm
    required property bool isHot
    required property bool isDuplicate
    required property bool inLibrary
    required property bool canLoadToDeck

    implicitHeight: body.implicitHeight + 8
    color: index % 2 === 1 ? (Theme.dark ? "#262628" : "#F5F5F7") : "transparent"
    radius: 4
    enabled: !rowLeft
    opacity: rowLeft ? 0.4 : 1

    RequestDetailRowModel {
        id: row
        requests: root.requests
        session: root.session
        deck: root.deck
        settings: root.settings
        request: root.request
    }

    // The row's line (a refusal, a lost answer) sits under the row's
    // content, placed by a Column rather than by the layouts: a layout nested
    // in another that was laid out anew (a vote's mark that came) can miss a
    // child that becomes visible later, and draws it over the title.
    Column {
        id: body
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 8 }
        spacing: 4

        RowLayout {
            id: rowLayout
            width: parent.width
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    spacing: 6
                    Label {
                        Layout.maximumWidth: Math.max(80, rowLayout.width - 420)
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        text: root.title
                        elide: Text.ElideRight
                        font.pixelSize: Theme.body
                        font.weight: Font.Medium
                        color: Theme.primaryText
                    }
                    Label {
                        objectName: "duplicateBadge"
                        visible: root.isDuplicate
                        text: Tr.t("requests_badge_duplicate", Tr.language)
                        font.pixelSize: Theme.caption2
                        font.weight: Font.Medium
                        color: Theme.orange
                        leftPadding: 5
                        rightPadding: 5
                        topPadding: 1
                        bottomPadding: 1
                        background: Rectangle { radius: height / 2; color: Qt.rgba(1, 0.58, 0, 0.15) }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    text: root.artist
                    elide: Text.ElideRight
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
                RowLayout {
                    visible: root.guestName.length > 0
                    spacing: 3
                    SymbolImage { size: Theme.caption2; color: Theme.purple; symbol: "person" }
                    Label { textFormat: Text.PlainText; horizontalAlignment: Text.AlignLeft; text: root.guestName; font.pixelSize: Theme.caption2; color: Theme.purple }
                }
                RowLayout {
                    spacing: 8
                    RowLayout {
                        visible: root.hasBpm
                        spacing: 3
                        SymbolImage { size: Theme.caption2; symbol: "metronome" }
                        Label { textFormat: Text.PlainText; text: Tr.t("requests_bpm_mark", Tr.language).arg(root.bpm); font.pixelSize: Theme.caption2; color: Theme.secondaryText }
                    }
                    RowLayout {
                        visible: root.keyNotation.length > 0
                        spacing: 3
                        SymbolImage { size: Theme.caption2; symbol: "music.note" }
                        Label { textFormat: Text.PlainText; text: root.keyNotation; font.pixelSize: Theme.caption2; color: Theme.secondaryText }
                    }
                    RowLayout {
                        spacing: 3
                        SymbolImage { size: Theme.caption2; symbol: "clock" }
                        Label { textFormat: Text.PlainText; text: root.timeText; font.pixelSize: Theme.caption2; color: Theme.secondaryText }
                    }
                }
            }

            ColumnLayout {
                objectName: "voteBadge"
                visible: root.voteCount >= 1
                spacing: 2
                SymbolImage { Layout.alignment: Qt.AlignHCenter; color: Theme.blue; symbol: "hand.thumbsup.fill" }
                Label { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: root.voteCount; font.pixelSize: Theme.caption; font.bold: true; color: Theme.primaryText }
            }

            Label {
                objectName: "hotBadge"
                visible: root.isHot
                text: Tr.t("request_hot_badge", Tr.language)
                font.pixelSize: 8
                font.weight: Font.Black
                color: "white"
                leftPadding: 4
                rightPadding: 4
                topPadding: 1
                bottomPadding: 1
                background: Rectangle {
                    radius: height / 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#FFB340" }
                        GradientStop { position: 1; color: Theme.orange }
                    }
                }
            }

            // Library mark, or the copy of "artist - title" for the DJ software's search.
            SymbolImage {
                visible: root.inLibrary
                symbol: "doc.fill"
                color: Theme.green
                HoverHandler { id: libraryHover }
                ToolTip.visible: libraryHover.hovered
                ToolTip.text: Tr.t("request_in_library", Tr.language)
            }
            AbstractButton {
                objectName: "copySearchButton"
                visible: !root.inLibrary
                implicitWidth: copyGlyph.implicitWidth
                implicitHeight: copyGlyph.implicitHeight
                contentItem: SymbolImage { id: copyGlyph; color: Theme.orange; symbol: "doc.on.clipboard" }
                onClicked: row.copySearchText()
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("request_copy_to_search", Tr.language)
            }

            RowLayout {
                visible: root.status === "pending"
                spacing: 8
                Button {
                    objectName: "confirmButton"
                    text: Tr.t("requests_btn_confirm", Tr.language)
                    highlighted: true
                    palette.dark: Theme.fillGreen
                    palette.brightText: "white"
                    padding: 6
                    topPadding: 4
                    bottomPadding: 4
                    font.pixelSize: Theme.caption
                    onPressed: root.hold.pressed(root.requestId, root.index)
                    onClicked: if (root.hold.acts(root.requestId)) row.confirm()
                }
                Button {
                    objectName: "declineButton"
                    text: Tr.t("requests_btn_decline", Tr.language)
                    padding: 6
                    topPadding: 4
                    bottomPadding: 4
                    font.pixelSize: Theme.caption
                    onPressed: root.hold.pressed(root.requestId, root.index)
                    onClicked: if (root.hold.acts(root.requestId)) row.decline()
                }
            }
            RowLayout {
                visible: root.status === "confirmed"
                spacing: 6
                Repeater {
                    model: root.canLoadToDeck ? 4 : 0
                    delegate: Button {
                        required property int index
                        objectName: "deckButton" + (index + 1)
                        text: Tr.t("deck_label", Tr.language).arg(index + 1)
                        font.family: "monospace"
                        font.pixelSize: 10
                        font.bold: true
                        palette.buttonText: Theme.purple
                        padding: 4
                        onPressed: root.hold.pressed(root.requestId, root.index)
                        onClicked: if (root.hold.acts(root.requestId)) row.loadToDeck(index + 1)
                    }
                }
                Button {
                    objectName: "playedButton"
                    text: Tr.t("requests_btn_played", Tr.language)
                    highlighted: true
                    palette.dark: Theme.fillBlue
                    palette.brightText: "white"
                    padding: 6
                    topPadding: 4
                    bottomPadding: 4
                    font.pixelSize: Theme.caption
                    onPressed: root.hold.pressed(root.requestId, root.index)
                    onClicked: if (root.hold.acts(root.requestId)) row.markPlayed()
                }
            }
            SymbolImage {
                visible: root.status === "declined"
                symbol: "xmark.circle.fill"
                color: Theme.red
            }
            SymbolImage {
                visible: root.status === "played"
                symbol: "checkmark.circle.fill"
                color: Theme.green
            }
        }

        Label {
            objectName: "rowError"
            width: parent.width
            visible: row.errorText.length > 0
            text: row.errorText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: row.errorIsUnsure ? Theme.secondaryText : Theme.red
        }
    }
}
