import QtQuick
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console

// Pending, confirmed and played requests and the live guest count.
RowLayout {
    id: root
    property int pendingCount: 0
    property int confirmedCount: 0
    property int playedCount: 0
    property int guestCount: 0
    readonly property var colors: ({ orange: Theme.orange, green: Theme.green, blue: Theme.blue, purple: Theme.purple })

    spacing: 12

    StatsCardsViewModel {
        id: cards
        pendingCount: root.pendingCount
        confirmedCount: root.confirmedCount
        playedCount: root.playedCount
        guestCount: root.guestCount
    }

    Repeater {
        model: cards.cards
        delegate: StatCard {
            required property var modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 10
            title: Tr.t(modelData.titleKey, Tr.language)
            value: modelData.value
            icon: modelData.icon
            tint: root.colors[modelData.color]
        }
    }
}
