import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Playlists

// The rematch of a playlist's tracks without a file: library loading,
// matching with progress, the review lists and the import.
Rectangle {
    id: root
    objectName: "rematchSheet"

    required property RematchSheetModel sheet
    signal dismissRequested()

    implicitWidth: 620
    implicitHeight: 520
    color: Theme.background

    Component.onCompleted: sheet.startMatching()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            ColumnLayout {
                spacing: 2
                Label {
                    text: root.sheet.title
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.title2
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Label {
                    textFormat: Text.PlainText
                    text: root.sheet.subtitle
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                flat: true
                text: Tr.t("btn_cancel", Tr.language)
                onClicked: root.dismissRequested()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "loadingLibrary"
                anchors.centerIn: parent
                visible: root.sheet.phase === "idle" || root.sheet.phase === "loadingLibrary"
                Spinner { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                Label { text: Tr.t("rematch_loading_library", Tr.language); color: Theme.secondaryText }
            }
            ColumnLayout {
                objectName: "matching"
                anchors.centerIn: parent
                visible: root.sheet.phase === "matching"
                spacing: 12
                Label { text: Tr.t("rematch_matching", Tr.language); color: Theme.primaryText }
                ProgressBar { Layout.preferredWidth: 300; from: 0; to: 1; value: root.sheet.matchProgress }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: Math.floor(root.sheet.matchProgress * 100) + "%"
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
            }
            ColumnLayout {
                objectName: "nothingToMatch"
                anchors.centerIn: parent
                width: parent.width - 40
                visible: root.sheet.phase === "reviewing" && !root.sheet.hasResults
                ContentUnavailableView {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "checkmark.circle"
                    title: Tr.t("rematch_no_unmatched", Tr.language)
                    description: Tr.t("rematch_all_matched", Tr.language)
                }
            }
            ListView {
                objectName: "reviewList"
                anchors.fill: parent
                anchors.margins: 8
                visible: root.sheet.phase === "reviewing" && root.sheet.hasResults
                clip: true
                header: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: note.visible ? note.implicitHeight + 8 : 0
                    Label {
                        id: note
                        objectName: "emptyLibraryNote"
                        visible: root.sheet.emptyLibraryText.length > 0
                        width: parent.width
                        text: root.sheet.emptyLibraryText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.caption
                        color: Theme.orange
                    }
                }
                model: {
                    var rows = []
                    var matched = root.sheet.matchedRows
                    var missing = root.sheet.notFoundRows
                    if (matched.length > 0)
                        rows.push({ section: Tr.t("rematch_section_matched", Tr.language).arg(matched.length) })
                    for (var i = 0; i < matched.length; ++i)
                        rows.push(Object.assign({ matched: true }, matched[i]))
                    if (missing.length > 0)
                        rows.push({ section: Tr.t("rematch_section_not_found", Tr.language).arg(missing.length) })
                    for (var j = 0; j < missing.length; ++j)
                        rows.push(Object.assign({ matched: false }, missing[j]))
                    return rows
                }
                delegate: Item {
                    required property var modelData
                    width: ListView.view.width
                    implicitHeight: modelData.section !== undefined ? sectionLabel.implicitHeight + 12
                                                                    : resultRow.implicitHeight + 4
                    Label {
                        id: sectionLabel
                        visible: modelData.section !== undefined
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        textFormat: Text.PlainText
                        text: modelData.section ?? ""
                        font.pixelSize: Theme.caption
                        font.weight: Font.DemiBold
                        color: Theme.secondaryText
                    }
                    RowLayout {
                        id: resultRow
                        visible: modelData.section === undefined
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        opacity: modelData.matched ? 1.0 : 0.7
                        SymbolImage {
                            symbol: modelData.matched ? "checkmark.circle.fill" : "xmark.circle.fill"
                            color: modelData.matched ? Theme.green : Theme.red
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Label { Layout.fillWidth: true; text: modelData.title ?? ""; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: Theme.callout; color: Theme.primaryText }
                            Label { Layout.fillWidth: true; text: modelData.artist ?? ""; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                        }
                        ColumnLayout {
                            visible: modelData.matched === true
                            Layout.maximumWidth: 220
                            spacing: 1
                            Label { Layout.alignment: Qt.AlignRight; text: modelData.libraryTitle ?? ""; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                            Label { Layout.alignment: Qt.AlignRight; text: modelData.libraryArtist ?? ""; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: Theme.caption2; color: Theme.tertiaryText }
                        }
                    }
                }
            }
            ColumnLayout {
                objectName: "doneView"
                anchors.centerIn: parent
                visible: root.sheet.phase === "done"
                spacing: 16
                SymbolImage { Layout.alignment: Qt.AlignHCenter; symbol: "checkmark.circle.fill"; size: 48; color: Theme.green }
                Label {
                    textFormat: Text.PlainText
                    text: Tr.count("rematch_success", root.sheet.doneCount, Tr.language)
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
            }
        }

        RowLayout {
            objectName: "errorLine"
            visible: root.sheet.errorMessage.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            SymbolImage { symbol: "exclamationmark.triangle"; color: Theme.red }
            Label {
                Layout.fillWidth: true
                text: root.sheet.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Label {
                visible: root.sheet.phase === "reviewing" && root.sheet.hasSession
                textFormat: Text.PlainText
                text: Tr.count("rematch_new_matches", root.sheet.matchedCount, Tr.language)
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            Button {
                visible: root.sheet.phase !== "done"
                flat: true
                text: Tr.t("btn_cancel", Tr.language)
                onClicked: root.dismissRequested()
            }
            Button {
                objectName: "importButton"
                visible: root.sheet.phase === "reviewing" && root.sheet.hasSession
                highlighted: true
                enabled: root.sheet.matchedCount > 0 && !root.sheet.isImporting
                text: Tr.t("rematch_import_button", Tr.language)
                Spinner {
                    color: "white" // on the highlighted button
                    anchors.centerIn: parent
                    visible: root.sheet.isImporting
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
                onClicked: root.sheet.importMatches()
            }
            Button {
                objectName: "closeButton"
                visible: root.sheet.phase === "done"
                highlighted: true
                text: Tr.t("btn_close", Tr.language)
                onClicked: root.dismissRequested()
            }
        }
    }
}
