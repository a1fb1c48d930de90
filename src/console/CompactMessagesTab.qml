import QtQuick
import QtQuick.Controls
import Jukora.Ui
import Jukora.Console
import Jukora.Live
import Jukora.WebService
import Jukora.Model

// Every message, newest first, each answerable in place.
Item {
    id: root
    required property SettingsStore settings
    required property MessageDesk messages
    // The web service, for the guests' bans.
    required property APIClient client
    property real sizeOffset: 0
    property CompactColors colors: CompactColors {}

    CompactMessagesTabModel {
        id: tabModel
        messages: root.messages
        settings: root.settings
        client: root.client
    }

    CompactEmptyState {
        anchors.centerIn: parent
        visible: tabModel.isEmpty
        icon: "message"
        titleKey: "compact_no_messages"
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
        delegate: CompactMessageRow {
            width: ListView.view.width - rowsBar.width
            tab: tabModel
            sizeOffset: root.sizeOffset
            colors: root.colors
            hold: list.hold
        }
    }
}
