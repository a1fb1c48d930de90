import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles
import Jukora.Live

// The DJ's figures: six tiles, the status bar, the events table and the most-voted requests.
Rectangle {
    id: root
    objectName: "statsView"

    required property SettingsStore settings
    required property EventSession session
    required property RequestStore requestStore
    required property MessageStore messageStore
    // The profile calls the application built.
    required property ProfilesCalls profilesCalls
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    readonly property StatsViewModel model: view

    color: Theme.background

    // The platform's named colours, by name and by request status.
    readonly property var colors: ({
        blue: Theme.blue, orange: Theme.orange, green: Theme.green, purple: Theme.purple,
        teal: "#30B0C7", pink: "#FF2D55", red: Theme.red,
        pending: Theme.orange, confirmed: Theme.green, played: Theme.blue, declined: Theme.red
    })

    StatsViewModel {
        id: view
        api: root.profilesCalls
        settings: root.settings
        session: root.session
        requestStore: root.requestStore
        messageStore: root.messageStore
    }

    Component.onCompleted: view.reloadStats()

    component SectionBox: Rectangle {
        default property alias content: inner.data
        property string heading
        Layout.fillWidth: true
        radius: 12
        color: Theme.barMaterial
        implicitHeight: inner.implicitHeight + 24
        ColumnLayout {
            id: inner
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 12
            Label {
                textFormat: Text.PlainText
                text: Tr.t(parent.parent.heading, Tr.language)
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The toolbar: export first, then reload.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Label {
                text: Tr.t("nav_statistics", Tr.language)
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Item { Layout.fillWidth: true }
            SymbolButton {
                objectName: "exportCsv"
                symbol: "square.and.arrow.up"
                text: Tr.t("stats_csv_export", Tr.language)
                onClicked: { view.exportStatsCSV(); exportDialog.openToSave() }
            }
            SymbolButton {
                objectName: "reloadStats"
                symbol: "arrow.clockwise"
                enabled: !view.isLoading
                onClicked: view.reloadStats()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        // A failed export, right under the button that started it.
        Label {
            objectName: "exportError"
            visible: view.exportError.length > 0
            Layout.fillWidth: true
            Layout.margins: 8
            text: view.exportError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.red
        }
        Label {
            objectName: "exportConfirmation"
            visible: view.exportConfirmation.length > 0
            Layout.fillWidth: true
            Layout.margins: 8
            text: view.exportConfirmation
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption
            color: Theme.green
        }

        // The figures, or while they load, a line that says so: both fill one box the
        // layout never re-measures when one of them turns visible.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Until the service's figures are in: no zeros that look like figures.
            ColumnLayout {
                objectName: "statsLoading"
                visible: !view.hasFigures
                anchors.fill: parent
                spacing: 8
                Item { Layout.fillHeight: true }
                Spinner { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("stats_loading", Tr.language)
                    color: Theme.secondaryText
                }
                Item { Layout.fillHeight: true }
            }

            ScrollView {
                id: scroller
                objectName: "statsContent"
                visible: view.hasFigures
                anchors.fill: parent
                contentWidth: availableWidth

                ColumnLayout {
                    width: scroller.availableWidth - 32
                    x: 16
                    spacing: 24

                    Item { implicitHeight: 0 }
                    GridLayout {
                        objectName: "tiles"
                        Layout.fillWidth: true
                        columns: 3
                        rowSpacing: 16
                        columnSpacing: 12
                        Repeater {
                            model: Tr.language, view.tiles
                            StatDetailCard {
                                required property var modelData
                                Layout.fillWidth: true
                                Layout.preferredWidth: 10
                                Layout.minimumWidth: 10
                                title: modelData.title
                                value: modelData.value
                                subtitle: modelData.subtitle
                                icon: modelData.icon
                                tint: root.colors[modelData.color]
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

                    SectionBox {
                        heading: "stats_status_distribution"
                        RequestStatusBar {
                            Layout.fillWidth: true
                            counts: view.statusCounts
                            viewModel: view
                            colors: root.colors
                        }
                    }

                    SectionBox {
                        objectName: "eventsTable"
                        visible: view.showEventsTable
                        heading: "stats_per_event"
                        Repeater {
                            model: view.eventRows
                            ColumnLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                EventStatRow { Layout.fillWidth: true; stat: parent.modelData; colors: root.colors }
                                Rectangle {
                                    visible: parent.index < view.eventRows.length - 1
                                    Layout.fillWidth: true
                                    implicitHeight: 1
                                    color: Theme.divider
                                }
                            }
                        }
                    }

                    SectionBox {
                        objectName: "topRequested"
                        visible: view.topRequests.length > 0
                        heading: "stats_top_requested"
                        Repeater {
                            model: view.topRequests
                            ColumnLayout {
                                id: topRow
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                RowLayout {
                                    Layout.fillWidth: true
                                    Label {
                                        Layout.preferredWidth: 30
                                        textFormat: Text.PlainText
                                        text: "#" + topRow.modelData.rank
                                        font.pixelSize: Theme.caption
                                        font.bold: true
                                        color: Theme.secondaryText
                                    }
                                    ColumnLayout {
                                        Label {
                                            text: topRow.modelData.title
                                            textFormat: Text.PlainText
                                            font.pixelSize: Theme.body
                                            color: Theme.primaryText
                                        }
                                        Label {
                                            text: topRow.modelData.artist
                                            textFormat: Text.PlainText
                                            font.pixelSize: Theme.caption
                                            color: Theme.secondaryText
                                        }
                                    }
                                    Item { Layout.fillWidth: true }
                                    RowLayout {
                                        spacing: 4
                                        SymbolImage { symbol: "hand.thumbsup.fill"; color: root.colors.blue }
                                        Label {
                                            textFormat: Text.PlainText
                                            text: String(topRow.modelData.voteCount)
                                            font.weight: Font.Medium
                                            color: root.colors.blue
                                        }
                                    }
                                    StatusBadge { statusText: topRow.modelData.statusText; tint: root.colors[topRow.modelData.statusColor] }
                                }
                                Rectangle {
                                    visible: topRow.index < view.topRequests.length - 1
                                    Layout.fillWidth: true
                                    implicitHeight: 1
                                    color: Theme.divider
                                }
                            }
                        }
                    }

                    Label {
                        objectName: "loadError"
                        visible: view.loadError.length > 0
                        Layout.fillWidth: true
                        text: view.loadError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.caption
                        color: Theme.red
                    }
                    Item { implicitHeight: 8 }
                }
            }
        }
    }

    SaveFileDialog {
        id: exportDialog
        dialog: root.sharedSaveDialog
        title: Tr.t("save_title_stats", Tr.language)
        nameFilters: ["CSV (*.csv)"]
        suffix: "csv"
        folderKind: "documents"
        proposedName: view.exportFileName
        onChosen: file => { if (view.writeExport(file)) exportDialog.saved(file) }
    }
}
