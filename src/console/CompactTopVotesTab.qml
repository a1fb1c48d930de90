import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.Ui
import Jukora.Console

// The 20 most-voted open requests, ranked.
Item {
    id: root
    required property QtObject store
    property real sizeOffset: 0
    property CompactColors colors: CompactColors {}
    // No confirming while the loaded event is offline.
    property bool eventOffline: false

    CompactTopVotesTabModel {
        id: tabModel
        requests: root.store ? root.store.requests : null
        session: root.store ? root.store.session : null
        deck: root.store ? root.store.deck : null
        settings: root.store ? root.store.settingsStore : null
    }

    CompactEmptyState {
        anchors.centerIn: parent
        visible: tabModel.isEmpty
        icon: "flame"
        titleKey: "compact_no_votes"
        description: Tr.t("compact_no_votes_description", Tr.language)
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
        delegate: CompactTopVoteRow {
            width: ListView.view.width - rowsBar.width
            store: root.store
            tab: tabModel
            sizeOffset: root.sizeOffset
            colors: root.colors
            hold: list.hold
            canConfirm: !root.eventOffline
        }
    }
}
