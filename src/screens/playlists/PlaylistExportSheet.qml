import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Playlists

// The export of one playlist: a row per target with its track count, the
// folder texts of the DJ programs, and one result line per attempted target.
Rectangle {
    id: root
    objectName: "playlistExportSheet"

    required property PlaylistExportSheetModel sheet
    signal dismissRequested()

    implicitWidth: 460
    implicitHeight: column.implicitHeight
    color: Theme.background

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            SymbolImage { symbol: "square.and.arrow.up"; size: Theme.title2; color: Theme.accent }
            ColumnLayout {
                spacing: 2
                Label {
                    text: Tr.t("playlist_export_title", Tr.language)
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Label {
                    text: root.sheet.playlistName
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "closeButton"
                text: Symbols.glyph("xmark.circle.fill")
                font.family: Symbols.fontFamily
                onClicked: root.dismissRequested()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        // The form.
        ColumnLayout {
            objectName: "exportForm"
            visible: !root.sheet.showResults
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: infoRow.implicitHeight + 20
                radius: 8
                color: Qt.rgba(0.5, 0.5, 0.5, 0.08)
                RowLayout {
                    id: infoRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    SymbolImage { symbol: "info.circle" }
                    Label {
                        Layout.fillWidth: true
                        text: Tr.t("playlist_export_info", Tr.language)
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                }
            }

            Repeater {
                model: root.sheet.targetRows
                delegate: Frame {
                    id: targetRow
                    required property var modelData
                    readonly property bool chosen: root.sheet[modelData.key === "virtualdj" ? "vdjEnabled"
                                                   : modelData.key === "serato" ? "seratoEnabled"
                                                   : modelData.key === "rekordbox" ? "rbEnabled"
                                                   : modelData.key === "spotify" ? "spotifyEnabled" : "appleMusicEnabled"]
                    readonly property string folderText: modelData.key === "virtualdj" ? root.sheet.vdjFolder
                                                         : modelData.key === "serato" ? root.sheet.seratoFolder
                                                         : modelData.key === "rekordbox" ? root.sheet.rbFolder : ""
                    objectName: "target_" + modelData.key
                    Layout.fillWidth: true
                    // Nothing to export there: disabled (its check box looks so),
                    // while its texts, which say why, stay readable.
                    enabled: modelData.count > 0
                    padding: 4
                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 8
                        RowLayout {
                            spacing: 10
                            CheckBox {
                                objectName: "check"
                                enabled: targetRow.modelData.checkable
                                checked: targetRow.chosen
                                onToggled: root.sheet.setChosenByKey(targetRow.modelData.key, checked)
                            }
                            SymbolImage {
                                Layout.preferredWidth: 18
                                symbol: targetRow.modelData.symbol
                                color: targetRow.chosen ? Theme.primaryText : Theme.secondaryText
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: targetRow.modelData.name
                                font.pixelSize: Theme.body
                                font.weight: Font.DemiBold
                                color: targetRow.chosen ? Theme.primaryText : Theme.secondaryText
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                objectName: "countBadge"
                                readonly property color tint: targetRow.modelData.badgeGreen ? Theme.green : Theme.orange
                                textFormat: Text.PlainText
                                text: targetRow.modelData.badgeText
                                font.pixelSize: Theme.caption
                                color: targetRow.modelData.count > 0 ? tint : Theme.secondaryText
                                leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
                                background: Rectangle {
                                    visible: targetRow.modelData.count > 0
                                    radius: height / 2
                                    color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.12)
                                }
                            }
                        }
                        Label {
                            visible: targetRow.modelData.hint.length > 0
                            textFormat: Text.PlainText
                            text: targetRow.modelData.hint
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                        RowLayout {
                            visible: targetRow.chosen && !targetRow.modelData.streaming
                            spacing: 6
                            SymbolImage { Layout.preferredWidth: 18; symbol: "folder" }
                            TextField {
                                objectName: "folderField"
                                Layout.fillWidth: true
                                font.pixelSize: Theme.callout
                                placeholderText: Tr.t("playlist_export_folder_placeholder", Tr.language)
                                text: targetRow.folderText
                                onTextEdited: root.sheet.setFolderByKey(targetRow.modelData.key, text)
                            }
                        }
                        Label {
                            visible: targetRow.chosen && targetRow.modelData.note.length > 0
                            textFormat: Text.PlainText
                            text: targetRow.modelData.note
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.caption
                            color: Theme.orange
                        }
                    }
                }
            }
            RowLayout {
                objectName: "rekordboxWarning"
                visible: root.sheet.rekordboxRunning
                spacing: 6
                SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.red }
                Label {
                    Layout.fillWidth: true
                    text: Tr.t("export_rb_close_rekordbox_warning", Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.red
                }
            }

            Rectangle { visible: root.sheet.showStreamingSection; Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
            Label {
                visible: root.sheet.showStreamingSection
                text: Tr.t("playlist_export_streaming_header", Tr.language)
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }

            Repeater {
                model: root.sheet.streamingRows
                delegate: Frame {
                    id: targetRow
                    required property var modelData
                    readonly property bool chosen: root.sheet[modelData.key === "virtualdj" ? "vdjEnabled"
                                                   : modelData.key === "serato" ? "seratoEnabled"
                                                   : modelData.key === "rekordbox" ? "rbEnabled"
                                                   : modelData.key === "spotify" ? "spotifyEnabled" : "appleMusicEnabled"]
                    readonly property string folderText: modelData.key === "virtualdj" ? root.sheet.vdjFolder
                                                         : modelData.key === "serato" ? root.sheet.seratoFolder
                                                         : modelData.key === "rekordbox" ? root.sheet.rbFolder : ""
                    objectName: "target_" + modelData.key
                    Layout.fillWidth: true
                    // Nothing to export there: disabled (its check box looks so),
                    // while its texts, which say why, stay readable.
                    enabled: modelData.count > 0
                    padding: 4
                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 8
                        RowLayout {
                            spacing: 10
                            CheckBox {
                                objectName: "check"
                                enabled: targetRow.modelData.checkable
                                checked: targetRow.chosen
                                onToggled: root.sheet.setChosenByKey(targetRow.modelData.key, checked)
                            }
                            SymbolImage {
                                Layout.preferredWidth: 18
                                symbol: targetRow.modelData.symbol
                                color: targetRow.chosen ? Theme.primaryText : Theme.secondaryText
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: targetRow.modelData.name
                                font.pixelSize: Theme.body
                                font.weight: Font.DemiBold
                                color: targetRow.chosen ? Theme.primaryText : Theme.secondaryText
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                objectName: "countBadge"
                                readonly property color tint: targetRow.modelData.badgeGreen ? Theme.green : Theme.orange
                                textFormat: Text.PlainText
                                text: targetRow.modelData.badgeText
                                font.pixelSize: Theme.caption
                                color: targetRow.modelData.count > 0 ? tint : Theme.secondaryText
                                leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
                                background: Rectangle {
                                    visible: targetRow.modelData.count > 0
                                    radius: height / 2
                                    color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.12)
                                }
                            }
                        }
                        Label {
                            visible: targetRow.modelData.hint.length > 0
                            textFormat: Text.PlainText
                            text: targetRow.modelData.hint
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                        RowLayout {
                            visible: targetRow.chosen && !targetRow.modelData.streaming
                            spacing: 6
                            SymbolImage { Layout.preferredWidth: 18; symbol: "folder" }
                            TextField {
                                objectName: "folderField"
                                Layout.fillWidth: true
                                font.pixelSize: Theme.callout
                                placeholderText: Tr.t("playlist_export_folder_placeholder", Tr.language)
                                text: targetRow.folderText
                                onTextEdited: root.sheet.setFolderByKey(targetRow.modelData.key, text)
                            }
                        }
                        Label {
                            visible: targetRow.chosen && targetRow.modelData.note.length > 0
                            textFormat: Text.PlainText
                            text: targetRow.modelData.note
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.caption
                            color: Theme.orange
                        }
                    }
                }
            }
        }

        // The results.
        ColumnLayout {
            objectName: "exportResults"
            visible: root.sheet.showResults
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            Repeater {
                model: root.sheet.resultRows
                delegate: Rectangle {
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: resultRow.implicitHeight + 20
                    radius: 8
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.08)
                    RowLayout {
                        id: resultRow
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 10
                        SymbolImage {
                            symbol: modelData.failed ? "xmark.circle.fill" : "checkmark.circle.fill"
                            size: Theme.title2
                            color: modelData.failed ? Theme.red : Theme.green
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                textFormat: Text.PlainText
                                text: modelData.name
                                font.pixelSize: Theme.body
                                font.weight: Font.DemiBold
                                color: Theme.primaryText
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.detail
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.caption
                                color: modelData.failed ? Theme.red : Theme.secondaryText
                            }
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Button {
                visible: !root.sheet.showResults
                text: Tr.t("btn_cancel", Tr.language)
                onClicked: root.dismissRequested()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "exportButton"
                visible: !root.sheet.showResults
                highlighted: true
                enabled: root.sheet.canExport && !root.sheet.isExporting
                text: root.sheet.isExporting ? Tr.t("playlist_export_running", Tr.language)
                                             : Tr.t("playlist_export_btn", Tr.language)
                onClicked: root.sheet.runExport()
            }
            Button {
                objectName: "okButton"
                visible: root.sheet.showResults
                highlighted: true
                text: Tr.t("btn_ok", Tr.language)
                onClicked: root.dismissRequested()
            }
        }
    }
}
