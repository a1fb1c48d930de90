import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media
import Jukora.Live

// The social-media picture: format, style preset and elements on the left,
// the picture and its size on the right.
Rectangle {
    id: root
    objectName: "socialMediaGeneratorView"

    required property SettingsStore settings
    // The DJ's saved events (the application's EventRoster).
    required property EventRoster roster
    required property EventSession session
    // Copying and e-mailing the picture (SharingService), from the application.
    required property SharingService sharing
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    // Where the design and a picture waiting to be saved outlive the screen (DesignerDrafts).
    required property DesignerDrafts designerDrafts
    property bool isEmbedded: true
    readonly property SocialMediaGeneratorViewModel model: view

    implicitWidth: isEmbedded ? 0 : 820
    implicitHeight: isEmbedded ? 0 : 580
    color: Theme.background

    SocialMediaGeneratorViewModel {
        id: view
        sharing: root.sharing
        settings: root.settings
        roster: root.roster
        session: root.session
        isEmbedded: root.isEmbedded
        drafts: root.designerDrafts
    }

    Component.onCompleted: view.appeared()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: controls
            Layout.preferredWidth: 280
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                x: 16
                width: controls.availableWidth - 32
                spacing: 20

                Item { implicitHeight: 0 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MediaHeading { key: "media_section_format" }
                    FormatCards { designer: view }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MediaHeading { key: "social_section_style" }
                    PresetGrid {
                        Layout.fillWidth: true
                        selectedId: view.config.presetId
                        presets: view.presets
                        onPicked: id => view.selectPreset(id)
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MediaHeading { key: "media_section_content" }
                    MediaToggle { key: "social_toggle_qr"; designer: view; field: "showQR" }
                    MediaPickerRow {
                        visible: view.config.showQR
                        Layout.leftMargin: 20
                        key: "social_qr_size"; designer: view; field: "qrSizeScale"; choices: view.qrScales
                    }
                    MediaToggle { key: "media_toggle_datetime"; designer: view; field: "showDate" }
                    MediaToggle { key: "social_toggle_voting_badge"; designer: view; field: "showVotingBadge" }
                    MediaToggle { key: "social_toggle_hashtag"; designer: view; field: "showHashtag" }
                    MediaTextField {
                        visible: view.config.showHashtag
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        placeholderText: Tr.t("media_hashtag_placeholder", Tr.language)
                        text: view.config.hashtagText
                        onTextEdited: view.set("hashtagText", text)
                    }
                    MediaToggle { key: "media_toggle_branding"; designer: view; field: "showBranding" }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                    MediaPickerRow { key: "media_font_size_title"; designer: view; field: "titleFontScale"; choices: view.fontScales }
                    MediaPickerRow { key: "media_font_size_dj_name"; designer: view; field: "djNameScale"; choices: view.fontScales }
                    // Kept while on, so the wreath it blocks can always be freed again.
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
                    Label {
                        Layout.topMargin: 4
                        text: Tr.t("media_tagline_hint", Tr.language)
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                    MediaTextField {
                        Layout.fillWidth: true
                        placeholderText: Tr.t("media_custom_tagline_placeholder", Tr.language)
                        text: view.config.customTagline
                        onTextEdited: view.set("customTagline", text)
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                AnniversarySection { designer: view; warningKey: "social_wreath_format_warning" }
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
                    objectName: "shareButton"
                    text: Tr.t("social_share", Tr.language)
                    enabled: !view.isExporting
                    onClicked: shareMenu.popup()
                    Menu {
                        id: shareMenu
                        MenuItem {
                            text: Tr.t("social_share_copy", Tr.language)
                            onTriggered: view.shareByCopy()
                        }
                        MenuItem {
                            text: view.canEmail ? Tr.t("social_share_email", Tr.language)
                                                : Tr.t("social_share_email_unavailable", Tr.language)
                            enabled: view.canEmail
                            onTriggered: view.shareByEmail()
                        }
                    }
                }
                Button {
                    objectName: "exportButton"
                    text: Tr.t("social_export_png", Tr.language)
                    highlighted: true
                    enabled: !view.isExporting
                    onClicked: if (view.exportSocialPNG()) saveDialog.openToSave()
                }
            }
            CanvasPreview {
                Layout.fillWidth: true
                Layout.fillHeight: true
                designer: view
                margin: 24
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: info.implicitHeight + 16
                color: Theme.barMaterial
                RowLayout {
                    id: info
                    anchors { fill: parent; leftMargin: 24; rightMargin: 24 }
                    Label {
                        objectName: "sizeText"
                        textFormat: Text.PlainText
                        text: view.sizeText
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        textFormat: Text.PlainText
                        text: view.config.presetName
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                }
            }
        }
    }

    SaveFileDialog {
        id: saveDialog
        dialog: root.sharedSaveDialog
        title: Tr.t("save_title_social", Tr.language)
        nameFilters: ["PNG (*.png)"]
        suffix: "png"
        folderKind: "pictures"
        proposedName: view.proposedFileName
        onChosen: file => { if (view.writeSocialPNG(file)) saveDialog.saved(file) }
        onRejected: view.saveDialogClosed()
    }
}
