import QtQuick
import QtQuick.Controls
import Jukora.Console

// Every message, newest first, each answerable in place.
Item {
    id: root
    required property QtObject store
    property real sizeOffset: 0
    property CompactColors colors: CompactColors {}

    CompactMessagesTabModel {
        id: tabModel
        messages: root.store ? root.store.messages : null
        settings: root.store ? root.store.settingsStore : null
    }

    CompactEmptyState {
        anchors.centerIn: parent
        visible: tabModel.isEmpty
        icon: "message"
        titleKey: "compact_no_messages"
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
        delegate: CompactMessageRow {
            width: ListView.view.width - rowsBar.width
            tab: tabModel
            sizeOffset: root.sizeOffset
            colors: root.colors
        }
    }
}
