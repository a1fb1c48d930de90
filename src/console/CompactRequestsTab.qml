import QtQuick
import QtQuick.Controls
import Jukora.Ui
import Jukora.Console
import Jukora.Live
import Jukora.Model

// The pending requests, most votes first.
Item {
    id: root
    required property SettingsStore settings
    required property EventSession session
    required property RequestDesk requests
    required property DeckHandOff deck
    property real sizeOffset: 0
    property CompactColors colors: CompactColors {}
    // No confirming while the loaded event is offline.
    property bool eventOffline: false

    CompactRequestsTabModel {
        id: tabModel
        requests: root.requests
        session: root.session
        deck: root.deck
        settings: root.settings
    }

    CompactEmptyState {
        anchors.centerIn: parent
        visible: tabModel.isEmpty
        icon: "clock"
        titleKey: "compact_no_requests"
        colors: root.colors
    }

    // Rows hold still while the pointer is over the list.
    HeldListView {
        id: list
        objectName: "rowList"
        anchors.fill: parent
        visible: !tabModel.isEmpty
        clip: true
        spacing: 1
        model: tabModel.rows
        // The rows end where the scroll bar begins, so it never covers their counts.
        ScrollBar.vertical: ScrollBar { id: rowsBar; objectName: "rowsScrollBar"; policy: ScrollBar.AlwaysOn }
        delegate: CompactRequestRow {
            width: ListView.view.width - rowsBar.width
            settings: root.settings
            session: root.session
            requests: root.requests
            deck: root.deck
            sizeOffset: root.sizeOffset
            colors: root.colors
            hold: list.hold
            canConfirm: !root.eventOffline
        }
    }
}
