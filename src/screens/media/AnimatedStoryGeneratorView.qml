import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media
import Jukora.Live

// The animated story: the settings panel with its music section on the left,
// the looping preview on the right, the export with its progress on top.
Rectangle {
    id: root
    objectName: "animatedStoryGeneratorView"

    required property SettingsStore settings
    // The DJ's saved events (the application's EventRoster).
    required property EventRoster roster
    required property EventSession session
    // The story exports (StoryExports) the application built; they outlive the screen.
    required property StoryExports storyExports
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    property bool isEmbedded: true
    readonly property AnimatedStoryGeneratorViewModel model: view

    implicitWidth: isEmbedded ? 0 : 820
    implicitHeight: isEmbedded ? 0 : 580
    color: Theme.background

    AnimatedStoryGeneratorViewModel {
        id: view
        exports: root.storyExports
        settings: root.settings
        roster: root.roster
        session: root.session
        isEmbedded: root.isEmbedded
        // The dialog opens by itself once per video; a video finished while
        // another tab shows waits until this one shows again. Closed without
        // a file, it stays closed: "Video speichern…" opens it again.
        onFinishedVideoChanged: if (root.visible && view.takeSaveOffer()) saveDialog.openToSave()
    }
    onVisibleChanged: if (visible && !saveDialog.visible && view.statusText.length === 0 && view.takeSaveOffer()) saveDialog.openToSave()

    Component.onCompleted: view.appeared()

    // The names the DJ sees for the stored choice values.
    readonly property var choiceKeys: ({
        "Puls": "anim_style_pulse", "Float": "anim_style_float", "Intro": "anim_style_intro",
        "Kein": "anim_effect_none", "Sterne": "anim_effect_stars", "Schnee": "anim_effect_snow",
        "Symbole": "anim_effect_symbols", "Formen": "anim_effect_shapes"
    })
    function choiceName(value) { return choiceKeys[value] ? Tr.t(choiceKeys[value], Tr.language) : value }

    component ChoiceRow: Rectangle {
        id: choice
        property string label
        property string detail
        property bool selected
        signal picked()
        Layout.fillWidth: true
        implicitHeight: rowContent.implicitHeight + 8
        radius: 7
        color: selected ? Qt.rgba(0.49, 0.23, 0.93, 0.08) : "transparent"
        ColumnLayout {
            id: rowContent
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 6; rightMargin: 6 }
            spacing: 2
            Label {
                textFormat: Text.PlainText
                text: choice.label
                font.pixelSize: Theme.callout
                font.weight: choice.selected ? Font.DemiBold : Font.Normal
                // The accent lightened in the dark theme, where the plain one is too dark to read.
                color: choice.selected ? (Theme.dark ? "#A78BFA" : Theme.accent) : Theme.primaryText
            }
            Label {
                visible: choice.detail.length > 0
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: choice.detail
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
        }
        MouseArea { anchors.fill: parent; onClicked: choice.picked() }
    }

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
                    MediaHeading { key: "anim_section_animation" }
                    Repeater {
                        model: view.styles
                        ChoiceRow {
                            required property var modelData
                            label: root.choiceName(modelData.value)
                            detail: Tr.t(modelData.labelKey, Tr.language)
                            selected: view.config.animationStyle === modelData.value
                            onPicked: view.set("animationStyle", modelData.value)
                        }
                    }
                    MediaPickerRow {
                        key: "anim_speed"; designer: view; field: "pulseRate"; pickerWidth: 130
                        choices: [{ labelKey: "anim_speed_slow", value: 0.2 }, { labelKey: "anim_speed_normal", value: 0.5 },
                                  { labelKey: "anim_speed_fast", value: 1.0 }]
                    }
                    MediaPickerRow {
                        key: "anim_section_duration"; designer: view; field: "duration"
                        choices: [{ labelKey: "anim_duration_10", value: 10 }, { labelKey: "anim_duration_20", value: 20 },
                                  { labelKey: "anim_duration_30", value: 30 }]
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Tr.t("anim_export_hint", Tr.language)
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.caption2
                        color: Theme.tertiaryText
                    }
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
                    spacing: 6
                    MediaHeading { key: "anim_section_bg_effect" }
                    Repeater {
                        model: view.effects
                        ChoiceRow {
                            required property var modelData
                            label: root.choiceName(modelData.value)
                            selected: view.config.backgroundEffect === modelData.value
                            onPicked: view.set("backgroundEffect", modelData.value)
                        }
                    }
                    MediaPickerRow {
                        visible: view.config.backgroundEffect === "Formen"
                        key: "anim_shape"; designer: view; field: "geometricFlowShape"
                        choices: [{ labelKey: "anim_shape_circles", value: "Kreise" }, { labelKey: "anim_shape_squares", value: "Quadrate" },
                                  { labelKey: "anim_shape_rectangles", value: "Rechtecke" }, { labelKey: "anim_shape_mixed", value: "Gemischt" }]
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MediaHeading { key: "media_section_content" }
                    MediaToggle { key: "anim_toggle_qr"; designer: view; field: "showQR" }
                    MediaPickerRow {
                        visible: view.config.showQR
                        Layout.leftMargin: 20
                        key: "social_qr_size"; designer: view; field: "qrSizeScale"; choices: view.qrScales
                    }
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
                    MediaPickerRow { key: "media_font_size_title"; designer: view; field: "titleFontScale"; choices: view.fontScales }
                    MediaPickerRow { key: "media_font_size_dj_name"; designer: view; field: "djNameScale"; choices: view.fontScales }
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
                AnniversarySection { designer: view; warningKey: "anim_wreath_format_warning" }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                StoryMusicSection { designer: view }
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
                saveLabel: Tr.t("anim_save_video", Tr.language)
                onSaveAgainRequested: saveDialog.openToSave()
                ProgressBar {
                    visible: view.isExporting
                    Layout.preferredWidth: 120
                    from: 0
                    to: 1
                    value: view.exportProgress
                }
                Label {
                    visible: view.isExporting
                    textFormat: Text.PlainText
                    text: Tr.t("anim_percent", Tr.language).arg(Math.floor(view.exportProgress * 100))
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "cancelExportButton"
                    visible: view.isExporting
                    text: Tr.t("btn_cancel", Tr.language)
                    onClicked: view.cancelVideoExport()
                }
                Button {
                    objectName: "exportButton"
                    text: Tr.t("anim_export_mp4", Tr.language)
                    highlighted: true
                    enabled: !view.isExporting
                    onClicked: view.exportVideo()
                }
            }
            CanvasPreview {
                id: preview
                Layout.fillWidth: true
                Layout.fillHeight: true
                designer: view
                margin: 24
                FrameAnimation {
                    running: preview.visible
                    onTriggered: preview.progress = view.previewProgress(Date.now() / 1000)
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: info.implicitHeight + 16
                color: Theme.barMaterial
                Label {
                    id: info
                    anchors { left: parent.left; right: parent.right; leftMargin: 24; rightMargin: 24; verticalCenter: parent.verticalCenter }
                    textFormat: Text.PlainText
                    text: view.infoText
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
            }
        }
    }

    SaveFileDialog {
        id: saveDialog
        dialog: root.sharedSaveDialog
        title: Tr.t("save_title_story", Tr.language)
        objectName: "storySaveDialog"
        nameFilters: ["MPEG-4 (*.mp4)"]
        suffix: "mp4"
        folderKind: "videos"
        proposedName: view.proposedFileName
        // Closed without a file, the video waits: only "Verwerfen", a new
        // export or quitting after the question removes it.
        onChosen: file => { if (view.saveVideoTo(file)) saveDialog.saved(file) }
    }
}
