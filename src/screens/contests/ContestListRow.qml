import QtQuick
import QtQuick.Layouts
import Jukora.Ui

// One contest in the list: type symbol, title, live dot, type name, count
// and whether it has a winner.
Rectangle {
    id: row
    required property string contestId
    required property string title
    required property string symbol
    required property string typeName
    required property bool isActive
    required property string countText
    required property bool hasWinner
    // The winner mark's word, in the interface language.
    property string winnerText
    property bool selected: false
    property bool alternate: false
    signal clicked()
    signal menuRequested()

    implicitHeight: content.implicitHeight + 12
    radius: 6
    color: selected ? Theme.selection : (alternate ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent")

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 8 }
        spacing: 4
        RowLayout {
            spacing: 8
            SymbolImage { symbol: row.symbol; color: row.isActive ? Theme.green : Theme.secondaryText }
            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.weight: Font.Medium
                color: Theme.primaryText
            }
            Rectangle {
                visible: row.isActive
                implicitWidth: 8; implicitHeight: 8; radius: 4
                color: Theme.green
            }
        }
        RowLayout {
            spacing: 4
            Text { text: row.typeName; textFormat: Text.PlainText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
            Text { text: "·"; font.pixelSize: Theme.caption; color: Theme.tertiaryText }
            Text { text: row.countText; textFormat: Text.PlainText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
            Text { visible: row.hasWinner; text: "·"; font.pixelSize: Theme.caption; color: Theme.tertiaryText }
            Text { visible: row.hasWinner; objectName: "winnerMark"; text: "🏆 " + row.winnerText; textFormat: Text.PlainText; font.pixelSize: Theme.caption; color: Theme.orange }
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.clicked()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.menuRequested()
    }
}
