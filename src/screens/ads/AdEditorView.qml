import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Ads

// The editor of one ad: the form with its five sections and three buttons
// on the left, the phone preview on the right.
RowLayout {
    id: root
    objectName: "adEditorView"
    required property AdEditorViewModel model
    property bool webViewAvailable: false
    spacing: 0

    Component.onCompleted: model.appeared()

    // The buttons stay below the scrolling sections, so Save is in view
    // however far the form reaches.
    ColumnLayout {
        Layout.fillHeight: true
        Layout.minimumWidth: 340
        Layout.maximumWidth: 380
        Layout.preferredWidth: 360
        spacing: 0

        ScrollView {
            objectName: "formScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 20

                ColumnLayout {
                    Layout.margins: 16
                    Layout.fillWidth: true
                    spacing: 20

                    // Content
                    ColumnLayout {
                        spacing: 10
                        Layout.fillWidth: true
                        Label { text: Tr.t("ad_section_content", Tr.language); font.weight: Font.DemiBold; color: Theme.primaryText }
                        RowLayout {
                            Label { text: Tr.t("Emoji", Tr.language); Layout.preferredWidth: 60; color: Theme.secondaryText }
                            EmojiField {
                                objectName: "emojiField"
                                emoji: root.model.emoji
                                onChangeReported: root.model.emoji = emoji
                            }
                        }
                        RowLayout {
                            Label { text: Tr.t("Headline", Tr.language); Layout.preferredWidth: 60; color: Theme.secondaryText }
                            TextField {
                                objectName: "headlineField"
                                Layout.fillWidth: true
                                placeholderText: Tr.t("Headline", Tr.language)
                                text: root.model.headline
                                onTextEdited: root.model.headline = text
                            }
                        }
                        RowLayout {
                            Label {
                                text: Tr.t("Subtext", Tr.language)
                                Layout.preferredWidth: 60
                                Layout.alignment: Qt.AlignTop
                                color: Theme.secondaryText
                            }
                            TextArea {
                                id: subtextField
                                objectName: "subtextField"
                                Layout.fillWidth: true
                                Layout.minimumHeight: font.pixelSize * 2 * 1.5 + topPadding + bottomPadding
                                Layout.maximumHeight: font.pixelSize * 4 * 1.5 + topPadding + bottomPadding
                                wrapMode: TextEdit.Wrap
                                placeholderText: Tr.t("Subtext", Tr.language)
                                text: root.model.subtext
                                onTextChanged: if (text !== root.model.subtext) root.model.subtext = text
                                // Framed like the headline's text field above: a text area
                                // has no frame of its own, so the box was not to be seen.
                                background: Rectangle {
                                    color: subtextField.palette.base
                                    border.color: subtextField.activeFocus ? subtextField.palette.highlight : subtextField.palette.mid
                                    border.width: subtextField.activeFocus ? 2 : 1
                                }
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

                    // Font
                    ColumnLayout {
                        spacing: 8
                        Label { text: Tr.t("ad_section_font", Tr.language); font.weight: Font.DemiBold; color: Theme.primaryText }
                        FontPresetRow {
                            selected: root.model.fontPreset
                            onPicked: preset => root.model.fontPreset = preset
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

                    // Background
                    ColumnLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Label { text: Tr.t("ad_section_background", Tr.language); font.weight: Font.DemiBold; color: Theme.primaryText }
                        BgModePicker {
                            Layout.fillWidth: true
                            mode: root.model.bgMode
                            onPicked: mode => root.model.pickBgMode(mode)
                        }
                        GradientSwatchGrid {
                            Layout.fillWidth: true
                            visible: root.model.bgMode === 0
                            selected: root.model.gradientPreset
                            onPicked: preset => root.model.pickGradient(preset)
                        }
                        DesignColorWell {
                            visible: root.model.bgMode === 1
                            title: Tr.t("Farbe", Tr.language)
                            hex: root.model.solidColor
                            onPicked: hex => root.model.pickSolidColor(hex)
                        }
                        Text {
                            visible: root.model.bgMode === 2
                            text: "#0A0A14"
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

                    // Colours
                    ColumnLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Label { text: Tr.t("ad_section_colors", Tr.language); font.weight: Font.DemiBold; color: Theme.primaryText }
                        RowLayout {
                            Layout.fillWidth: true
                            DesignColorWell {
                                title: Tr.t("overlay_sponsor_text_color", Tr.language)
                                hex: root.model.textColor
                                onPicked: hex => root.model.textColor = hex
                            }
                            Item { Layout.fillWidth: true }
                            DesignColorWell {
                                title: Tr.t("media_accent_color", Tr.language)
                                hex: root.model.accentColor
                                onPicked: hex => root.model.accentColor = hex
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

                    // Settings
                    ColumnLayout {
                        spacing: 10
                        Layout.fillWidth: true
                        Label { text: Tr.t("ad_section_settings", Tr.language); font.weight: Font.DemiBold; color: Theme.primaryText }
                        RowLayout {
                            Label { text: Tr.t("ad_display_mode", Tr.language); Layout.preferredWidth: 70; color: Theme.secondaryText }
                            TabBar {
                                objectName: "displayModePicker"
                                Layout.fillWidth: true
                                currentIndex: root.model.displayMode
                                Repeater {
                                    model: root.model.displayModeLabels
                                    SegmentButton {
                                        required property string modelData
                                        required property int index
                                        text: modelData
                                        onClicked: root.model.displayMode = index
                                    }
                                }
                            }
                        }
                        RowLayout {
                            Label { text: Tr.t("ad_schedule", Tr.language); Layout.preferredWidth: 70; color: Theme.secondaryText }
                            TabBar {
                                objectName: "schedulePicker"
                                Layout.fillWidth: true
                                currentIndex: root.model.scheduleMode
                                Repeater {
                                    model: root.model.scheduleModeLabels
                                    SegmentButton {
                                        required property string modelData
                                        required property int index
                                        text: modelData
                                        onClicked: root.model.scheduleMode = index
                                    }
                                }
                            }
                        }
                        RowLayout {
                            visible: root.model.scheduleMode === 1
                            Label { text: Tr.t("ad_interval_label", Tr.language); Layout.preferredWidth: 70; color: Theme.secondaryText }
                            SpinBox {
                                objectName: "intervalStepper"
                                from: 1; to: 120; stepSize: 1
                                value: root.model.intervalMinutes
                                textFromValue: (v, locale) => Tr.t("%lld Min", Tr.language).replace("%lld", v)
                                onValueModified: root.model.intervalMinutes = value
                            }
                        }
                        RowLayout {
                            visible: root.model.displayMode === 1
                            Label { text: Tr.t("ad_duration", Tr.language); Layout.preferredWidth: 70; color: Theme.secondaryText }
                            SpinBox {
                                objectName: "durationStepper"
                                from: 3; to: 30; stepSize: 1
                                value: root.model.durationSeconds
                                textFromValue: (v, locale) => Tr.t("%lld Sek", Tr.language).replace("%lld", v)
                                onValueModified: root.model.durationSeconds = value
                            }
                        }
                        Switch {
                            text: Tr.t("ad_show_logo", Tr.language)
                            checked: root.model.showLogo
                            onToggled: root.model.showLogo = checked
                        }
                        Switch {
                            text: Tr.t("ad_show_in_overlay", Tr.language)
                            checked: root.model.showInOverlay
                            onToggled: root.model.showInOverlay = checked
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ColumnLayout {
            objectName: "formButtons"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 20
            Text {
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: root.model.errorMessage.length > 0
                text: root.model.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                SymbolButton {
                    objectName: "saveButton"
                    Layout.fillWidth: true
                    highlighted: true
                    symbol: "checkmark"
                    text: Tr.t("btn_save", Tr.language)
                    onClicked: root.model.saveAd()
                }
                SymbolButton {
                    objectName: "activateButton"
                    // The ad the guests see now has its stop in the list's bar
                    // and gets a saved change at once. The button keeps its
                    // place: a button shown again in this column overlapped Save.
                    Layout.fillWidth: true
                    enabled: !root.model.isActivating && !root.model.isShown
                    symbol: "eye.fill"
                    text: Tr.t(root.model.isActivating ? "ad_activating" : "ad_activate_now", Tr.language)
                    onClicked: root.model.activateNow()
                }
                SymbolButton {
                    objectName: "broadcastButton"
                    Layout.fillWidth: true
                    enabled: !root.model.isBroadcasting
                    symbol: "megaphone"
                    text: Tr.t("ad_send_broadcast", Tr.language)
                    onClicked: root.model.sendAsBroadcast()
                }
                Text {
                    objectName: "broadcastNotice"
                    Layout.fillWidth: true
                    visible: root.model.notice.length > 0
                    text: root.model.notice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.caption
                    color: Theme.green
                }
            }
        }
    }

    Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.divider }

    // Wide enough for the phone, so that it never reaches past the window.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: phonePreview.implicitWidth + 8
        spacing: 12
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: Tr.t("ad_preview", Tr.language)
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        AdPhonePreview {
            id: phonePreview
            Layout.alignment: Qt.AlignHCenter
            html: root.model.previewHTML
            webViewAvailable: root.webViewAvailable
        }
        Item { Layout.fillHeight: true }
    }
}
