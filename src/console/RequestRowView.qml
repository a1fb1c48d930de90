import QtQuick
import QtQuick.Controls
import Jukora.Model
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// A pending request of the dashboard card, with confirm and decline.
Item {
    id: root
    property SettingsStore settings: null
    property EventSession session: null
    property RequestDesk requests: null
    property DeckHandOff deck: null
    // The list's hold: a press acts on the request it began on, once.
    property ListHold hold
    // A press the hold refused flashes the row.
    RowPressFlash { hold: root.hold; rowKey: root.requestId }
    required property var request
    required property var requestId
    required property int rowIndex
    // The request left the list while the pointer was over it.
    required property bool rowLeft
    required property string title
    required property string artist
    required property string keyNotation
    required property int voteCount
    required property bool hasBpm
    required property int bpm
    required property bool isHot

    implicitHeight: row.implicitHeight + 8
    enabled: !rowLeft
    opacity: rowLeft ? 0.4 : 1

    RequestRowViewModel {
        id: actions
        requests: root.requests
        session: root.session
        deck: root.deck
        settings: root.settings
        request: root.request
    }

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { Layout.fillWidth: true; textFormat: Text.PlainText; horizontalAlignment: Text.AlignLeft; text: root.title; elide: Text.ElideRight; font.pixelSize: Theme.body; font.weight: Font.Medium; color: Theme.primaryText }
            Label { Layout.fillWidth: true; textFormat: Text.PlainText; horizontalAlignment: Text.AlignLeft; text: root.artist; elide: Text.ElideRight; font.pixelSize: Theme.caption; color: Theme.secondaryText }
            Label {
                objectName: "rowError"
                // Its wrapped height, so the row grows and the error never lies over the next row.
                Layout.preferredHeight: contentHeight
                Layout.fillWidth: true
                visible: actions.errorText.length > 0
                text: actions.errorText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption2
                color: actions.errorIsUnsure ? Theme.secondaryText : Theme.red
            }
        }
        RowLayout {
            visible: root.voteCount >= 1
            spacing: 4
            SymbolImage { size: Theme.caption2; color: Theme.blue; symbol: "hand.thumbsup.fill" }
            Label { textFormat: Text.PlainText; text: root.voteCount; font.pixelSize: Theme.caption; font.weight: Font.Medium; color: Theme.blue }
        }
        Label {
            visible: root.isHot
            text: Tr.t("request_hot_badge", Tr.language)
            font.pixelSize: 8
            font.weight: Font.Black
            color: "white"
            leftPadding: 4; rightPadding: 4; topPadding: 1; bottomPadding: 1
            background: Rectangle { radius: height / 2; color: Theme.orange }
        }
        Label {
            visible: root.hasBpm
            textFormat: Text.PlainText
            text: root.bpm + " BPM"
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
            leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
            background: Rectangle { radius: height / 2; color: Theme.dark ? "#3A3A3C" : "#E5E5EA" }
        }
        Label {
            visible: root.keyNotation.length > 0
            textFormat: Text.PlainText
            text: root.keyNotation
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
            leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
            background: Rectangle { radius: height / 2; color: Theme.dark ? "#3A3A3C" : "#E5E5EA" }
        }
        Button {
            objectName: "confirmButton"
            implicitWidth: 34
            implicitHeight: 26
            contentItem: SymbolImage { color: Theme.green; symbol: "checkmark" }
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("requests_btn_confirm", Tr.language)
            onPressed: root.hold.pressed(root.requestId, root.rowIndex)
            onClicked: if (root.hold.acts(root.requestId)) actions.confirm()
        }
        Button {
            objectName: "declineButton"
            implicitWidth: 34
            implicitHeight: 26
            contentItem: SymbolImage { color: Theme.red; symbol: "xmark" }
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("requests_btn_decline", Tr.language)
            onPressed: root.hold.pressed(root.requestId, root.rowIndex)
            onClicked: if (root.hold.acts(root.requestId)) actions.decline()
        }
    }
}
