import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media
import Jukora.Live

// The printable QR poster: controls on the left, the page on the right.
Rectangle {
    id: root
    objectName: "qrPrintDesignerView"

    required property SettingsStore settings
    // The DJ's saved events (the application's EventRoster).
    required property EventRoster roster
    required property EventSession session
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    // Where the design and a picture waiting to be saved outlive the screen (DesignerDrafts).
    required property DesignerDrafts designerDrafts
    property bool isEmbedded: true
    // The DJ's saved event the poster is of; empty: the active event.
    property string eventId: ""
    readonly property QRPrintDesignerViewModel model: view

    implicitWidth: isEmbedded ? 0 : 800
    implicitHeight: isEmbedded ? 0 : 560
    color: Theme.background

    QRPrintDesignerViewModel {
        id: view
        settings: root.settings
        roster: root.roster
        session: root.session
        isEmbedded: root.isEmbedded
        eventId: root.eventId
        drafts: root.designerDrafts
    }

    Component.onCompleted: view.appeared()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: controls
            Layout.preferredWidth: 265
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                x: 16
                width: controls.availableWidth - 32
                spacing: 20

                Item { implicitHeight: 0 }
                // Format
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MediaHeading { key: "media_section_format" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: view.layouts
                            Rectangle {
                                required property var modelData
                                readonly property bool selected: view.selectedLayout === modelData.value
                                readonly property bool landscape: modelData.value === "A4 Quer"
                                objectName: "layoutCard"
                                Layout.fillWidth: true
                                // A caption that wraps makes its card taller; the others match it.
                                Layout.fillHeight: true
                                Layout.minimumHeight: implicitHeight
                                implicitHeight: card.implicitHeight + 16
                                radius: 7
                                color: selected ? Theme.accent : Theme.sidebarBackground
                                border.width: 1
                                border.color: selected ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.25)
                                ColumnLayout {
                                    id: card
                                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 3 }
                                    spacing: 4
                                    SymbolImage {
                                        Layout.alignment: Qt.AlignHCenter
                                        symbol: parent.parent.landscape ? "doc.landscape" : "doc.portrait"
                                        size: Theme.title2
                                        color: parent.parent.selected ? "white" : Theme.primaryText
                                    }
                                    // Four cards share the narrow column: a long caption
                                    // ("A4 landscape") wraps between its words and, where
                                    // one word is still wider than the card, gets smaller.
                                    Label {
                                        id: caption
                                        readonly property real widestWord: {
                                            let widest = 0
                                            for (const word of text.split(" "))
                                                widest = Math.max(widest, captionMetrics.advanceWidth(word))
                                            return widest
                                        }
                                        Layout.fillWidth: true
                                        // The lines as wrapped at the card's width.
                                        Layout.preferredHeight: contentHeight
                                        horizontalAlignment: Text.AlignHCenter
                                        wrapMode: Text.WordWrap
                                        textFormat: Text.PlainText
                                        text: Tr.t(parent.parent.modelData.labelKey, Tr.language)
                                        font.pixelSize: width > 0 && widestWord > width
                                                        ? Math.max(8, Math.floor(Theme.caption2 * width / widestWord))
                                                        : Theme.caption2
                                        FontMetrics { id: captionMetrics; font.family: caption.font.family; font.pixelSize: Theme.caption2 }
                                        color: parent.parent.selected ? "white" : Theme.secondaryText
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: view.selectedLayout = parent.modelData.value
                                }
                            }
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                // Elements
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MediaHeading { key: "media_section_elements" }
                    MediaToggle { key: "media_toggle_event_name"; designer: view; field: "showEventName" }
                    MediaToggle { key: "media_toggle_dj_name"; designer: view; field: "showDJName" }
                    MediaPickerRow {
                        visible: view.config.showDJName
                        Layout.leftMargin: 20
                        key: "media_prefix"
                        designer: view
                        field: "djNamePrefix"
                        pickerWidth: 130
                        choices: [{ labelKey: "media_prefix_none", value: "" }, { value: "DJ" },
                                  { value: "Hosted by" }, { value: "presented by" }]
                    }
                    MediaToggle { key: "media_toggle_datetime"; designer: view; field: "showDateTime" }
                    MediaToggle { key: "media_toggle_venue"; designer: view; field: "showVenue" }
                    MediaTextField {
                        visible: view.config.showVenue
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        placeholderText: Tr.t("media_venue_placeholder", Tr.language)
                        text: view.config.venueText
                        onTextEdited: view.set("venueText", text)
                    }
                    MediaToggle { key: "media_toggle_tagline"; designer: view; field: "showTagline" }
                    MediaTextField {
                        visible: view.config.showTagline
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        placeholderText: Tr.t("media_tagline_placeholder", Tr.language)
                        text: view.config.taglineText
                        onTextEdited: view.set("taglineText", text)
                    }
                    MediaToggle { key: "media_toggle_branding"; designer: view; field: "showBranding" }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                    MediaPickerRow { key: "media_dj_name_size"; designer: view; field: "djNameScale"; choices: view.fontScales }
                    MediaPickerRow { key: "media_qr_size"; designer: view; field: "qrSizeScale"; choices: view.qrScales }
                    // The banner switch stays while it is on, so the wreath it
                    // blocks can always be freed again.
                    Rectangle {
                        visible: view.eventHasBanner || view.config.showBanner
                        Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider
                    }
                    MediaToggle {
                        objectName: "bannerToggle"
                        visible: view.eventHasBanner || view.config.showBanner
                        key: "media_toggle_banner"; designer: view; field: "showBanner"
                    }
                    MediaPickerRow {
                        visible: view.config.showBanner
                        Layout.leftMargin: 20
                        key: "media_decoration"; designer: view; field: "bannerDecoration"; choices: view.decorations
                    }
                    RowLayout {
                        visible: view.config.showBanner && !view.hasBannerImage
                        Layout.leftMargin: 20
                        SymbolImage { symbol: "arrow.down.circle" }
                        Label {
                            text: Tr.t("media_banner_loading", Tr.language)
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                // Style
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MediaHeading { key: "media_section_style" }
                    MediaPickerRow {
                        key: "media_background"; designer: view; field: "backgroundStyle"; choices: view.backgrounds
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: Tr.t("media_accent_color", Tr.language)
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                        Item { Layout.fillWidth: true }
                        Rectangle {
                            implicitWidth: 44
                            implicitHeight: 22
                            radius: 4
                            color: view.config.accentColor
                            border.color: Theme.divider
                            MouseArea {
                                anchors.fill: parent
                                onClicked: colorDialog.open()
                            }
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                AnniversarySection { designer: view; warningKey: "qr_wreath_landscape_warning" }
                Item { implicitHeight: 0 }
            }
        }

        Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Theme.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            DesignerToolbar {
                Layout.fillWidth: true
                designer: view
                onSaveAgainRequested: if (view.resumePendingSave()) saveDialog.openToSave()
                Button {
                    objectName: "exportButton"
                    text: Tr.t("qr_export_png", Tr.language)
                    icon.name: ""
                    enabled: !view.isExporting
                    onClicked: if (view.exportPosterPNG()) saveDialog.openToSave()
                }
                Button {
                    objectName: "printButton"
                    text: Tr.t("qr_print_action", Tr.language)
                    highlighted: true
                    onClicked: view.printPoster()
                }
            }
            CanvasPreview {
                Layout.fillWidth: true
                Layout.fillHeight: true
                designer: view
                margin: 30
            }
        }
    }

    SaveFileDialog {
        id: saveDialog
        dialog: root.sharedSaveDialog
        title: Tr.t("save_title_poster", Tr.language)
        nameFilters: ["PNG (*.png)"]
        suffix: "png"
        folderKind: "pictures"
        proposedName: view.proposedFileName
        onChosen: file => { if (view.writePosterPNG(file)) saveDialog.saved(file) }
        onRejected: view.saveDialogClosed()
    }

    ColorDialog {
        id: colorDialog
        selectedColor: view.config.accentColor
        onAccepted: view.setAccentColor(selectedColor)
    }
}
