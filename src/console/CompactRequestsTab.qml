import QtQuick
import QtQuick.Controls
import Jukora.Console

// The pending requests, most votes first.
Item {
    id: root
    required property QtObject store
    property real sizeOffset: 0
    property CompactColors colors: CompactColors {}

    CompactRequestsTabModel {
        id: tabModel
        requests: root.store ? root.store.requests : null
        session: root.store ? root.store.session : null
        deck: root.store ? root.store.deck : null
        settings: root.store ? root.store.settingsStore : null
    }

    CompactEmptyState {
        anchors.centerIn: parent
        visible: tabModel.isEmpty
        icon: "clock"
        titleKey: "compact_no_requests"
        colors: root.colors
    }

    ListView {
        anchors.fill: parent
        visible: !tabModel.isEmpty
        clip: true
        spacing: 1
        model: tabModel.rows
        // The rows end where the scroll bar begins, so it never covers their counts.
        ScrollBar.vertical: ScrollBar { id: rowsBar; objectName: "rowsScrollBar"; policy: ScrollBar.AlwaysOn }
        delegate: CompactRequestRow {
            width: ListView.view.width - rowsBar.width
            store: root.store
            sizeOffset: root.sizeOffset
            colors: root.colors
        }
    }
}
