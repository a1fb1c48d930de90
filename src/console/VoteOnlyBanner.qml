import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// Vote-only mode on (orange), or its guest threshold approaching (thin).
Rectangle {
    id: root
    required property SettingsStore settings
    required property EventSession session
    required property WebSocketManager webSocket

    visible: banner.mode !== "none"
    implicitHeight: visible ? row.implicitHeight + 24 : 0
    radius: 12
    color: banner.mode === "active" ? Theme.orange : Theme.barMaterial
    gradient: banner.mode === "active" ? activeGradient : null

    Gradient {
        id: activeGradient
        GradientStop { position: 0; color: Qt.lighter(Theme.orange, 1.15) }
        GradientStop { position: 1; color: Theme.orange }
    }

    VoteOnlyBannerModel {
        id: banner
        session: root.session
        settings: root.settings
        webSocket: root.webSocket
    }

    RowLayout {
        id: row
        anchors { fill: parent; margins: 12 }
        spacing: 12
        SymbolImage {
            readonly property bool active: banner.mode === "active"
            symbol: active ? "hand.raised.fill" : "person.2.wave.2"
            size: 15
            color: active ? "white" : Theme.orange
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: Tr.t(banner.mode === "active" ? "dashboard_vote_only_active" : "dashboard_auto_vote_only", Tr.language)
                font.pixelSize: banner.mode === "active" ? 13 : Theme.callout
                font.weight: banner.mode === "active" ? Font.DemiBold : Font.Medium
                color: banner.mode === "active" ? "white" : Theme.primaryText
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: banner.mode === "active" ? Tr.t("dashboard_vote_only_description", Tr.language)
                                               : Tr.count("dashboard_auto_vote_only_description", banner.threshold, Tr.language)
                font.pixelSize: Theme.caption
                color: banner.mode === "active" ? Qt.rgba(1, 1, 1, 0.9) : Theme.secondaryText
                wrapMode: Text.Wrap
            }
        }
        ColumnLayout {
            visible: banner.mode === "threshold" || banner.hasThreshold
            spacing: 2
            Label {
                objectName: "guestsOfThreshold"
                Layout.alignment: Qt.AlignRight
                textFormat: Text.PlainText
                text: banner.guestCount + "/" + banner.threshold
                font.pixelSize: 15
                font.bold: true
                color: banner.mode === "active" ? "white" : banner.thresholdReached ? Theme.orange : Theme.secondaryText
            }
            Label {
                Layout.alignment: Qt.AlignRight
                visible: banner.mode === "active"
                text: Tr.t("stats_guests", Tr.language)
                font.pixelSize: Theme.caption2
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
    }
}
