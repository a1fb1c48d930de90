import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library

// After an import with streaming tracks: offers loading their artwork and
// previews, and says when that is done.
Rectangle {
    id: root
    property alias trackCount: banner.trackCount
    // The local sources whose enrichment runs (LocalSources).
    required property LocalSources sources
    readonly property alias model: banner

    StreamingEnrichmentBannerModel { id: banner; sources: root.sources }

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + (banner.enrichingDone ? 12 : 16)
    radius: 8
    color: banner.enrichingDone ? Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.08)
                                : Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.06)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: banner.enrichingDone ? 6 : 8

        SymbolImage {
            symbol: banner.enrichingDone ? "checkmark.circle.fill" : "waveform.badge.magnifyingglass"
            color: banner.enrichingDone ? Theme.green : Theme.blue
        }
        ColumnLayout {
            visible: !banner.enrichingDone
            spacing: 1
            Label { textFormat: Text.PlainText; text: Tr.language, banner.countText; font.pixelSize: Theme.caption; font.weight: Font.Medium; color: Theme.primaryText }
            Label {
                textFormat: Text.PlainText
                text: Tr.t("Artwork & Vorschau über Apple Music / Spotify laden", Tr.language)
                font.pixelSize: Theme.caption2
                color: Theme.secondaryText
            }
        }
        Label {
            visible: banner.enrichingDone
            textFormat: Text.PlainText
            text: Tr.t("Streaming-Daten angereichert", Tr.language)
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "enrichButton"
            visible: !banner.enrichingDone && !banner.isEnriching
            text: Tr.t("Anreichern", Tr.language)
            highlighted: true
            font.pixelSize: Theme.caption
            onClicked: banner.enrich()
        }
        Spinner {
            visible: banner.isEnriching
            running: visible
            scale: 0.7
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
        }
    }
}
