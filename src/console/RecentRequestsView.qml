import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// The five most-voted pending requests, or an empty state.
Rectangle {
    id: root
    required property SettingsStore settings
    required property EventSession session
    required property RequestDesk requests
    required property DeckHandOff deck
    required property NavigationState navigation

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.barMaterial

    RecentRequestsViewModel {
        id: card
        requests: root.requests
        navigation: root.navigation
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Label { text: Tr.t("dashboard_recent_requests", Tr.language); font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.primaryText }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "viewAllButton"
                implicitWidth: viewAll.implicitWidth
                implicitHeight: viewAll.implicitHeight
                contentItem: Label { id: viewAll; text: Tr.t("dashboard_view_all", Tr.language); color: Theme.blue; font.pixelSize: Theme.body }
                onClicked: card.showAllRequests()
            }
        }
        ColumnLayout {
            objectName: "recentEmpty"
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            visible: card.rows.count === 0
            spacing: 6
            Item { Layout.fillHeight: true }
            SymbolImage { Layout.alignment: Qt.AlignHCenter; size: 24; symbol: "music.note" }
            // The labels fill the card's width: a nested layout none of whose
            // children fills stays as narrow as its content, at the card's left.
            Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; text: Tr.t("dashboard_no_pending_requests", Tr.language); font.pixelSize: Theme.body; font.weight: Font.DemiBold; color: Theme.primaryText }
            Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; text: Tr.t("dashboard_waiting_for_requests", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
            Item { Layout.fillHeight: true }
        }
        // While the pointer is over the rows they hold still: a confirmed
        // request stays in its place (dimmed) until the pointer leaves.
        ColumnLayout {
            id: recentRows
            objectName: "recentRows"
            Layout.fillWidth: true
            spacing: 12
            HoverHandler { id: rowsHover }
            ListHold {
                id: rowHold
                rows: card.rows
                area: recentRows
                hovered: rowsHover.hovered
            }
            Repeater {
                model: card.rows
                delegate: RequestRowView {
                    Layout.fillWidth: true
                    settings: root.settings
                    session: root.session
                    requests: root.requests
                    deck: root.deck
                    hold: rowHold
                }
            }
        }
    }
}
