import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// The confirmed requests not yet exported, and how many already were.
Item {
    id: root
    required property SettingsStore settings
    required property EventSession session
    required property RequestDesk requests
    required property DeckHandOff deck
    property real sizeOffset: 0
    property CompactColors colors: CompactColors {}

    CompactWishlistTabModel {
        id: tabModel
        requests: root.requests
        session: root.session
        deck: root.deck
        settings: root.settings
    }

    CompactEmptyState {
        anchors.centerIn: parent
        visible: tabModel.isEmpty
        icon: "list.star"
        titleKey: "compact_no_new_wishlist"
        description: tabModel.exportedCount > 0 ? Tr.t("compact_wishlist_exported_count", Tr.language).arg(tabModel.exportedCount)
                                           : Tr.t("compact_wishlist_confirm_hint", Tr.language)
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
        delegate: CompactWishlistRow {
            width: ListView.view.width - rowsBar.width
            settings: root.settings
            session: root.session
            requests: root.requests
            deck: root.deck
            tab: tabModel
            sizeOffset: root.sizeOffset
            colors: root.colors
            hold: list.hold
        }
        footer: Text {
            objectName: "exportedFooter"
            width: ListView.view.width - rowsBar.width
            visible: tabModel.exportedCount > 0
            height: visible ? implicitHeight + 16 : 0
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: Tr.t("compact_wishlist_exported_count", Tr.language).arg(tabModel.exportedCount)
            font.pixelSize: 9 + root.sizeOffset
            color: root.colors.secondaryText
        }
    }
}
