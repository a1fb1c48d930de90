import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Overlay
import Jukora.Live

// The overlay designer: the settings column on the left, the live preview
// of the same page on the right. Every control writes the working copy,
// which goes to the central state at once.
Rectangle {
    id: root
    objectName: "overlayView"

    required property OverlayFeed overlayFeed
    required property AdServiceApi adService
    readonly property OverlayViewModel model: view
    property string newThemeName: ""

    color: Theme.background

    OverlayViewModel {
        id: view
        overlayFeed: root.overlayFeed
        adService: root.adService
    }

    Component.onCompleted: view.loadOnAppear()

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        ScrollView {
            id: settingsColumn
            SplitView.minimumWidth: 400
            SplitView.maximumWidth: 480
            SplitView.preferredWidth: 470
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: settingsColumn.availableWidth - 16
                x: 8
                spacing: 10

                Item { Layout.preferredHeight: 4 }

                // Server box
                Frame {
                    Layout.fillWidth: true
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 6
                        RowLayout {
                            Switch {
                                objectName: "serverSwitch"
                                checked: view.config.enabled
                                onToggled: view.set("enabled", checked)
                            }
                            SymbolImage { symbol: "antenna.radiowaves.left.and.right"; size: Theme.body; color: Theme.primaryText }
                            Text { text: Tr.t("overlay_server_active", Tr.language); font.pixelSize: Theme.body; font.bold: true; color: Theme.primaryText }
                        }
                        RowLayout {
                            visible: view.config.enabled
                            SymbolImage {
                                symbol: view.serverRunning ? "checkmark.circle.fill" : "xmark.circle.fill"
                                color: view.serverRunning ? Theme.green : Theme.red
                            }
                            Text { objectName: "statusText"; textFormat: Text.PlainText; text: view.statusText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                        }
                        ColumnLayout {
                            visible: view.config.enabled
                            spacing: 2
                            RowLayout {
                                Text { text: Tr.t("overlay_browser_source_url", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                                Text { objectName: "browserSourceURL"; textFormat: Text.PlainText; text: view.browserSourceURL; font.family: "monospace"; font.pixelSize: Theme.caption; color: Theme.primaryText }
                                Button { text: Tr.t("overlay_copy", Tr.language); font.pixelSize: Theme.caption2; onClicked: view.copyBrowserSourceURL() }
                            }
                            Text {
                                visible: view.localIP !== "localhost"
                                textFormat: Text.PlainText
                                text: "localhost: http://localhost:" + view.config.port
                                font.family: "monospace"; font.pixelSize: Theme.caption2; color: Theme.tertiaryText
                            }
                        }
                        RowLayout {
                            visible: view.config.enabled
                            Text { textFormat: Text.PlainText; text: Tr.t("overlay_port", Tr.language).arg(view.config.port); font.pixelSize: Theme.caption; color: Theme.primaryText }
                            SpinBox {
                                objectName: "portStepper"
                                from: 1024; to: 65535; stepSize: 1; editable: true
                                value: view.config.port
                                textFromValue: function(v) { return String(v) }
                                valueFromText: function(t) { return parseInt(t) }
                                onValueModified: view.set("port", value)
                            }
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

                OverlayThemePicker { Layout.fillWidth: true; view: view }

                // Saved themes
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        visible: view.savedThemeRows.length > 0
                        text: Tr.t("overlay_saved_themes", Tr.language); font.bold: true; font.pixelSize: Theme.callout; color: Theme.primaryText
                    }
                    Repeater {
                        model: view.savedThemeRows
                        RowLayout {
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 26
                                radius: 6
                                color: modelData.active ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) : Theme.barMaterial
                                border.width: modelData.active ? 1.5 : 0
                                border.color: Theme.accent
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    x: 8
                                    textFormat: Text.PlainText
                                    text: modelData.previewEmoji + " " + modelData.name
                                    color: Theme.primaryText; font.pixelSize: Theme.body; elide: Text.ElideRight
                                }
                                MouseArea { anchors.fill: parent; onClicked: view.applySavedTheme(index) }
                            }
                            ToolButton {
                                text: Symbols.glyph("pencil"); font.family: Symbols.fontFamily
                                ToolTip.visible: hovered; ToolTip.text: Tr.t("overlay_edit_theme", Tr.language)
                                onClicked: view.editSavedTheme(index)
                            }
                            ToolButton {
                                text: Symbols.glyph("trash"); font.family: Symbols.fontFamily
                                palette.buttonText: Theme.red
                                ToolTip.visible: hovered; ToolTip.text: Tr.t("overlay_delete_theme", Tr.language)
                                onClicked: view.deleteSavedTheme(index)
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        SymbolButton {
                            objectName: "saveThemeButton"
                            enabled: view.config.useCustomTheme
                            symbol: "square.and.arrow.down"
                            text: Tr.t("overlay_save_theme", Tr.language)
                            font.pixelSize: Theme.caption
                            ToolTip.visible: hovered; ToolTip.text: Tr.t("overlay_save_theme_hint", Tr.language)
                            onClicked: saveSheet.open()
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

                // Animation box
                GroupBox {
                    Layout.fillWidth: true
                    title: Tr.t("overlay_animation", Tr.language)
                    ColumnLayout {
                        anchors.fill: parent
                        RowLayout {
                            Text { text: Tr.t("overlay_animation_style", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                            OverlayChoice {
                                objectName: "animationPicker"
                                Layout.fillWidth: true
                                keys: OverlayChoices.animationKeys
                                values: OverlayChoices.animationValues
                                current: view.config.animationStyle
                                onChosen: (value) => view.set("animationStyle", value)
                            }
                        }
                        Text { text: Tr.t("overlay_animation_description", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText; wrapMode: Text.WordWrap; Layout.fillWidth: true }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                        Switch {
                            text: Tr.t("overlay_ambient_enabled", Tr.language)
                            checked: view.config.ambientEnabled
                            onToggled: view.set("ambientEnabled", checked)
                        }
                        RowLayout {
                            visible: view.config.ambientEnabled
                            Text { text: Tr.t("overlay_ambient_style", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                            OverlayChoice {
                                Layout.fillWidth: true
                                keys: OverlayChoices.ambientKeys
                                values: OverlayChoices.ambientValues
                                current: view.config.ambientStyle
                                onChosen: (value) => view.set("ambientStyle", value)
                            }
                        }
                        Text {
                            visible: view.config.ambientEnabled
                            text: Tr.t("overlay_ambient_description", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText
                            wrapMode: Text.WordWrap; Layout.fillWidth: true
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

                GroupBox {
                    Layout.fillWidth: true
                    title: Tr.t("overlay_widgets", Tr.language)
                    OverlayWidgetList { anchors.fill: parent; view: view }
                }

                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

                // Custom design, collapsible
                ColumnLayout {
                    Layout.fillWidth: true
                    ToolButton {
                        objectName: "customDesignToggle"
                        text: (view.showAdvanced ? "\u25BE " : "\u25B8 ") + Tr.t("overlay_custom_design", Tr.language)
                        onClicked: view.showAdvanced = !view.showAdvanced
                    }
                    OverlayWidgetEditor {
                        Layout.fillWidth: true
                        visible: view.showAdvanced
                        view: view
                    }
                }
                Item { Layout.preferredHeight: 16 }
            }
        }

        OverlayPreviewPane {
            SplitView.fillWidth: true
            designer: view
        }
    }

    Dialog {
        id: saveSheet
        objectName: "saveThemeSheet"
        anchors.centerIn: parent
        modal: true
        title: Tr.t("overlay_save_theme_title", Tr.language)
        ColumnLayout {
            TextField {
                objectName: "themeNameField"
                Layout.preferredWidth: 260
                placeholderText: Tr.t("overlay_theme_name_placeholder", Tr.language)
                text: root.newThemeName
                onTextEdited: root.newThemeName = text
                Keys.onReturnPressed: saveButton.clicked()
            }
            RowLayout {
                Button { text: Tr.t("overlay_cancel", Tr.language); onClicked: saveSheet.close() }
                Button {
                    id: saveButton
                    text: Tr.t("overlay_save", Tr.language)
                    highlighted: true
                    onClicked: { view.saveCurrentTheme(root.newThemeName); root.newThemeName = ""; saveSheet.close() }
                }
            }
        }
    }
}
