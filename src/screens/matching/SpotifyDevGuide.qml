import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Matching

// Why a Spotify developer app of one's own is needed and how to set it up.
Rectangle {
    id: guide
    objectName: "spotifyDevGuide"

    required property SpotifyMatchViewModel view
    readonly property string dashboardUrl: "https://developer.spotify.com/dashboard"

    implicitHeight: body.implicitHeight + 28
    radius: 12
    color: Qt.rgba(0.2, 0.78, 0.35, 0.06)
    border.color: Qt.rgba(0.2, 0.78, 0.35, 0.3)

    component Step: RowLayout {
        property int number
        property string key
        property string code
        property string link
        spacing: 10
        Layout.fillWidth: true
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 22; implicitHeight: 22; radius: 11
            color: Qt.rgba(0.2, 0.78, 0.35, 0.2)
            Label { anchors.centerIn: parent; textFormat: Text.PlainText; text: parent.parent.number; font.bold: true; font.pixelSize: Theme.caption; color: Theme.green }
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: Tr.t(parent.parent.key + "_title", Tr.language); font.bold: true; font.pixelSize: Theme.callout; color: Theme.primaryText }
            Label { textFormat: Text.PlainText; text: Tr.t(parent.parent.key + "_desc", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Label {
                objectName: "guideCode"
                visible: parent.parent.code.length > 0
                textFormat: Text.PlainText
                text: parent.parent.code
                font.family: "monospace"
                font.pixelSize: Theme.caption
                color: Theme.green
                leftPadding: 8; rightPadding: 8; topPadding: 3; bottomPadding: 3
                background: Rectangle { radius: 4; color: Qt.rgba(0.2, 0.78, 0.35, 0.1) }
            }
            Label {
                visible: parent.parent.link.length > 0
                text: Tr.t("spotify_dev_guide_open_dashboard", Tr.language)
                font.bold: true
                font.pixelSize: Theme.caption
                color: Theme.green
                TapHandler { onTapped: Qt.openUrlExternally(guide.dashboardUrl) }
            }
        }
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14
        ItemDelegate {
            objectName: "guideToggle"
            Layout.fillWidth: true
            onClicked: guide.view.showSpotifyDevGuide = !guide.view.showSpotifyDevGuide
            contentItem: RowLayout {
                spacing: 8
                SymbolImage { symbol: guide.view.showSpotifyDevGuide ? "chevron.down" : "arrow.right"; color: Theme.green }
                ColumnLayout {
                    spacing: 1
                    Label { text: Tr.t("spotify_dev_guide_disclosure_label", Tr.language); font.bold: true; font.pixelSize: Theme.callout; color: Theme.primaryText }
                    Label { text: Tr.t("spotify_dev_guide_title", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                }
                // Keeps the symbol beside the texts (without it the row
                // spreads its room over both).
                Item { Layout.fillWidth: true }
            }
        }
        ColumnLayout {
            objectName: "guideBody"
            visible: guide.view.showSpotifyDevGuide
            Layout.fillWidth: true
            spacing: 14
            Label { text: Tr.t("spotify_dev_guide_reason", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
            Label { text: Tr.t("spotify_dev_guide_steps_header", Tr.language); font.bold: true; color: Theme.primaryText }
            Step { number: 1; key: "spotify_dev_guide_step1"; link: guide.dashboardUrl }
            Step { number: 2; key: "spotify_dev_guide_step2"; code: guide.view.redirectUri }
            Step { number: 3; key: "spotify_dev_guide_step3" }
            Step { number: 4; key: "spotify_dev_guide_step4" }
        }
    }
}
