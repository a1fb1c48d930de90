import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Matching

// The review of a match session: header with counts, progress, the filter,
// one row per result with the version menu, and the import bar below.
ColumnLayout {
    id: review
    objectName: "matchReview"

    required property MatchScreenModel view
    property color accent: Theme.green
    // Placed below the list (the import panel and, on Spotify, the exports).
    default property alias footer: footerArea.data
    // Placed under the progress line (Spotify's library status).
    property alias status: statusArea.data

    spacing: 0

    component CountTile: RowLayout {
        property string symbol
        property color tint
        property int count
        property string labelKey
        spacing: 4
        SymbolImage { symbol: parent.symbol; color: parent.tint; size: Theme.callout }
        Label { textFormat: Text.PlainText; text: parent.count; font.bold: true; font.pixelSize: Theme.callout; color: Theme.primaryText }
        Label { textFormat: Text.PlainText; text: Tr.t(parent.labelKey, Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.margins: 12
        ColumnLayout {
            spacing: 2
            RowLayout {
                spacing: 8
                ToolButton {
                    objectName: "backButton"
                    contentItem: SymbolImage { symbol: "chevron.left" }
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("match_back_to_choice", Tr.language)
                    onClicked: review.view.leavePlaylist()
                }
                Label {
                    textFormat: Text.PlainText
                    text: review.view.playlistName
                    font.pixelSize: Theme.title2
                    font.bold: true
                    color: Theme.primaryText
                }
            }
            Label { textFormat: Text.PlainText; text: review.view.metaLine; font.pixelSize: Theme.callout; color: Theme.secondaryText }
        }
        Item { Layout.fillWidth: true }
        RowLayout {
            objectName: "countTiles"
            spacing: 8
            CountTile {
                labelKey: "spotify_stat_auto"
                tint: Theme.green
                count: review.view.results.autoCount
                symbol: "checkmark.circle.fill"
            }
            CountTile {
                labelKey: "spotify_stat_review"
                tint: Theme.yellow
                count: review.view.results.reviewCount
                symbol: "questionmark.circle.fill"
            }
            CountTile {
                labelKey: "spotify_stat_missing"
                tint: Theme.red
                count: review.view.results.missingCount
                symbol: "xmark.circle.fill"
            }
        }
    }

    ColumnLayout {
        objectName: "progressLine"
        visible: review.view.isLoading
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        spacing: 6
        RowLayout {
            spacing: 8
            Spinner { running: review.view.isLoading; implicitWidth: 16; implicitHeight: 16 }
            Label { textFormat: Text.PlainText; text: review.view.loadingStatus; font.pixelSize: Theme.callout; color: Theme.secondaryText }
            Item { Layout.fillWidth: true }
            Label { textFormat: Text.PlainText; text: review.view.progressPercent; font.bold: true; font.pixelSize: Theme.callout; color: review.accent }
        }
        ProgressBar { Layout.fillWidth: true; from: 0; to: 1; value: review.view.loadingProgress }
    }

    // Layouts fill the height by default; these take only what they hold.
    ColumnLayout { id: statusArea; Layout.fillWidth: true; Layout.fillHeight: false }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
    RowLayout {
        objectName: "filterPicker"
        Layout.fillHeight: false
        Layout.leftMargin: 12
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 0
        Label { text: Tr.t("match_filter_label", Tr.language); rightPadding: 8; color: Theme.secondaryText }
        Repeater {
            model: review.view.filterModes
            delegate: Button {
                required property string modelData
                objectName: "filter_" + modelData
                // The filter's raw values name the count tiles' texts.
                text: Tr.t(({ "Prüfen": "spotify_stat_review", "Gefunden": "spotify_stat_auto",
                              "Fehlt": "spotify_stat_missing" })[modelData] || modelData, Tr.language)
                checkable: true
                checked: review.view.filterMode === modelData
                flat: !checked
                onClicked: review.view.filterMode = modelData
            }
        }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

    ListView {
        id: rows
        objectName: "resultList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 8
        model: review.view.filteredResults
        delegate: Rectangle {
            id: row
            required property string resultId
            required property string title
            required property string artist
            required property string durationText
            required property string status
            required property string matchTitle
            required property string matchDetail
            required property string badgeText
            required property var candidates
            width: ListView.view.width - 24
            x: 12
            implicitHeight: rowContent.implicitHeight + 20
            radius: 8
            color: Theme.sidebarBackground
            RowLayout {
                id: rowContent
                anchors.fill: parent
                anchors.margins: 10
                spacing: 12
                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 22
                    readonly property bool several: row.status === "multiple"
                    readonly property bool missing: row.status === "notFound"
                    symbol: several ? "questionmark.circle.fill" : missing ? "xmark.circle.fill" : "checkmark.circle.fill"
                    color: several ? Theme.yellow : missing ? Theme.red : Theme.green
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    Label { textFormat: Text.PlainText; text: row.title; font.bold: true; elide: Text.ElideRight; Layout.fillWidth: true; color: Theme.primaryText }
                    Label { textFormat: Text.PlainText; text: row.artist; font.pixelSize: Theme.callout; elide: Text.ElideRight; Layout.fillWidth: true; color: Theme.secondaryText }
                    Label { textFormat: Text.PlainText; text: row.durationText; font.pixelSize: Theme.caption; color: Theme.tertiaryText }
                }
                SymbolImage { Layout.alignment: Qt.AlignTop; symbol: "arrow.right"; color: Theme.tertiaryText }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 4
                    RowLayout {
                        visible: row.status === "exact" || row.status === "fuzzy"
                        spacing: 6
                        Label { textFormat: Text.PlainText; text: row.matchTitle; elide: Text.ElideRight; color: Theme.primaryText }
                        Label {
                            textFormat: Text.PlainText
                            text: row.badgeText
                            font.pixelSize: Theme.caption2
                            font.bold: true
                            leftPadding: 5; rightPadding: 5; topPadding: 2; bottomPadding: 2
                            color: row.status === "exact" ? Theme.green : Theme.link
                            background: Rectangle { radius: height / 2; color: row.status === "exact" ? Theme.green : Theme.accent; opacity: 0.15 }
                        }
                    }
                    Label {
                        visible: row.status === "exact" || row.status === "fuzzy"
                        textFormat: Text.PlainText
                        text: row.matchDetail
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                    RowLayout {
                        visible: row.status === "notFound"
                        SymbolImage { symbol: "xmark.circle.fill"; color: Theme.red }
                        Label { text: Tr.t("spotify_not_in_library", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                    }
                    Button {
                        objectName: "versionMenuButton"
                        visible: row.status === "multiple"
                        flat: true
                        contentItem: RowLayout {
                            spacing: 6
                            SymbolImage { symbol: "questionmark.circle.fill"; color: Theme.yellow }
                            Label { text: Tr.t("spotify_select_version", Tr.language); color: Theme.orange; font.pixelSize: Theme.callout }
                            SymbolImage { symbol: "chevron.down" }
                        }
                        onClicked: versionMenu.open()
                        Menu {
                            id: versionMenu
                            objectName: "versionMenu"
                            // Wide enough for a version's title and details,
                            // opening leftwards from the button at the row's end.
                            width: 440
                            x: parent.width - width
                            y: parent.height
                            Repeater {
                                model: row.candidates
                                delegate: MenuItem {
                                    required property var modelData
                                    text: modelData.label
                                    // The choice rebuilds the row's candidates: the menu
                                    // closes first, then the choice applies.
                                    onTriggered: {
                                        const resultId = row.resultId
                                        const candidateId = modelData.id
                                        versionMenu.close()
                                        Qt.callLater(() => review.view.selectVersion(resultId, candidateId))
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
    ColumnLayout { id: footerArea; Layout.fillWidth: true; Layout.fillHeight: false; Layout.margins: 12; spacing: 8 }
}
