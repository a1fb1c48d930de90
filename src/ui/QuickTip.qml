import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// A hint strip along the bottom of a screen; unfolds to details and a help link.
Rectangle {
    id: root
    property alias textKey: tip.text
    property alias detailsKey: tip.details
    property alias helpAnchor: tip.helpAnchor
    property alias tipEnabled: tip.isEnabled
    property alias localeName: tip.locale
    readonly property QuickTipModel model: tip

    visible: tip.isEnabled
    implicitHeight: visible ? column.implicitHeight + 18 : 0
    implicitWidth: 300
    color: Theme.dark ? "#CC2C2C2E" : "#CCF2F2F7"

    QuickTipModel { id: tip }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Qt.rgba(1, 0.8, 0, 0.25)
    }

    ColumnLayout {
        id: column
        anchors { fill: parent; leftMargin: 14; rightMargin: 14; topMargin: 9; bottomMargin: 9 }
        spacing: 0

        MouseArea {
            id: header
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight
            enabled: tip.canExpand
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: tip.toggle()

            RowLayout {
                id: headerRow
                anchors { left: parent.left; right: parent.right }
                spacing: 8
                SymbolImage {
                    symbol: tip.expanded ? "lightbulb.fill" : "lightbulb"
                    color: Theme.yellow
                    Layout.alignment: Qt.AlignTop
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: Tr.t(tip.text, Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
                SymbolImage {
                    visible: tip.canExpand
                    symbol: "chevron.up"
                    size: Theme.caption2
                    rotation: tip.expanded ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                }
            }
        }

        ScrollView {
            id: detailsArea
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(detailsColumn.implicitHeight, 240)
            visible: tip.canExpand && tip.expanded
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                id: detailsColumn
                width: detailsArea.availableWidth
                spacing: 10
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 21
                    Layout.rightMargin: 4
                    Layout.topMargin: 8
                    textFormat: Text.PlainText
                    text: Tr.t(tip.details, Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    lineHeight: 1.2
                    color: Theme.primaryText
                    opacity: 0.85
                }
                MouseArea {
                    Layout.leftMargin: 21
                    visible: tip.helpUrl.toString().length > 0
                    implicitWidth: linkRow.implicitWidth
                    implicitHeight: linkRow.implicitHeight
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Qt.openUrlExternally(tip.helpUrl)
                    RowLayout {
                        id: linkRow
                        spacing: 4
                        SymbolImage { symbol: "questionmark.circle"; color: Theme.yellow; size: Theme.caption2 }
                        Label {
                            text: Tr.t("quick_tip_open_help", Tr.language)
                            font.pixelSize: Theme.caption2
                            font.weight: Font.DemiBold
                            color: Theme.yellow
                        }
                        SymbolImage { symbol: "arrow.up.right"; color: Theme.yellow; size: 6 }
                    }
                }
            }
        }
    }
}
