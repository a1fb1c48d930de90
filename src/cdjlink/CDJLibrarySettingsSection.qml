import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.CDJLink

// The settings section of the CDJ library source: lays out and binds to its view class.
ColumnLayout {
    id: root
    property alias settings: view.settings
    property alias source: view.source
    readonly property CDJLibrarySettingsSectionModel model: view
    spacing: 8

    CDJLibrarySettingsSectionModel { id: view }

    Component.onCompleted: view.refreshInterfaces()
    onVisibleChanged: if (visible) view.refreshInterfaces()

    component OptionPicker: RowLayout {
        property string label
        property var options: []
        property string current
        signal picked(string value)
        Text { textFormat: Text.PlainText; text: parent.label; color: Theme.primaryText; font.pixelSize: Theme.body; Layout.fillWidth: true }
        ComboBox {
            model: parent.options
            textRole: "label"
            valueRole: "value"
            // Found in the options themselves: indexOfValue is not asked again
            // when the choices arrive after the stored value.
            currentIndex: parent.options.findIndex(o => o.value === parent.current)
            onActivated: parent.picked(currentValue)
            // As wide as its longest choice, never cut.
            implicitContentWidthPolicy: ComboBox.WidestText
            Layout.preferredWidth: Math.max(240, implicitWidth)
            Layout.minimumWidth: implicitWidth
        }
    }

    Text {
        text: Tr.t("cdj_section_title", Tr.language)
        color: Theme.primaryText
        font.pixelSize: Theme.title2
        font.weight: Font.Medium
    }

    Switch {
        objectName: "enableSwitch"
        text: Tr.t("cdj_enable", Tr.language)
        checked: view.libraryEnabled
        onToggled: view.libraryEnabled = checked
    }

    RowLayout {
        SymbolImage {
            symbol: view.isRunning ? "antenna.radiowaves.left.and.right" : "antenna.radiowaves.left.and.right.slash"
            color: view.isRunning ? Theme.green : Theme.secondaryText
        }
        Text { textFormat: Text.PlainText; text: view.statusText; color: Theme.primaryText; font.pixelSize: Theme.callout }
        Item { Layout.fillWidth: true }
        Spinner { visible: view.isCaching; running: visible; implicitWidth: 16; implicitHeight: 16 }
    }

    RowLayout {
        visible: view.rekordboxWarning.length > 0
        SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange }
        Text {
            textFormat: Text.PlainText
            text: view.rekordboxWarning
            color: Theme.orange
            font.pixelSize: Theme.caption
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    RowLayout {
        objectName: "errorRow"
        visible: view.errorShown
        SymbolImage { symbol: "exclamationmark.triangle"; color: Theme.red }
        Text {
            textFormat: Text.PlainText
            text: view.errorText
            color: Theme.red
            font.pixelSize: Theme.caption
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    RowLayout {
        Text {
            text: Tr.t("cdj_device_name", Tr.language)
            color: Theme.primaryText
            font.pixelSize: Theme.body
            Layout.preferredWidth: 150
        }
        TextField {
            objectName: "deviceNameField"
            text: view.deviceName
            placeholderText: Tr.t("cdj_device_name_placeholder", Tr.language)
            onTextEdited: view.deviceName = text
            onAccepted: view.submitDeviceName()
            Layout.fillWidth: true
        }
    }

    OptionPicker {
        objectName: "interfacePicker"
        label: Tr.t("cdj_interface", Tr.language)
        options: view.interfaceOptions
        current: view.interfaceName
        onPicked: value => view.interfaceName = value
    }

    ColumnLayout {
        spacing: 4
        Text { text: Tr.t("cdj_lists_title", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.callout }
        RowLayout {
            CheckBox {
                text: Tr.t("cdj_list_played", Tr.language)
                font.pixelSize: Theme.callout
                checked: view.showPlayedList
                onToggled: view.showPlayedList = checked
            }
            CheckBox {
                text: Tr.t("cdj_list_event_playlist", Tr.language)
                font.pixelSize: Theme.callout
                checked: view.showEventPlaylist
                onToggled: view.showEventPlaylist = checked
            }
            CheckBox {
                text: Tr.t("cdj_list_messages", Tr.language)
                font.pixelSize: Theme.callout
                checked: view.showMessagesList
                onToggled: view.showMessagesList = checked
            }
        }
    }

    RowLayout {
        Text { textFormat: Text.PlainText; text: view.playedAfterText; color: Theme.primaryText; font.pixelSize: Theme.callout; Layout.fillWidth: true }
        SpinBox {
            from: 5
            to: 300
            stepSize: 5
            value: view.playedAfterSeconds
            onValueModified: view.playedAfterSeconds = value
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

    Text {
        text: Tr.t("cdj_display_title", Tr.language)
        color: Theme.primaryText
        font.pixelSize: Theme.body
        font.weight: Font.Medium
    }

    OptionPicker {
        label: Tr.t("cdj_column", Tr.language)
        options: view.columnOptions
        current: view.column
        onPicked: value => view.column = value
    }

    ColumnLayout {
        spacing: 4
        Text { text: Tr.t("cdj_sort_title", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.callout }
        GridLayout {
            columns: Math.max(1, Math.floor(root.width / 120))
            Repeater {
                model: view.sortEntries
                CheckBox {
                    required property var modelData
                    text: modelData.label
                    font.pixelSize: Theme.callout
                    checked: modelData.checked
                    onToggled: view.setSortEntry(modelData.id, checked)
                    Layout.minimumWidth: 120
                }
            }
        }
    }

    ColumnLayout {
        spacing: 4
        Text { text: Tr.t("cdj_root_title", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.callout }
        RowLayout {
            Repeater {
                model: view.rootCategories
                CheckBox {
                    required property var modelData
                    text: modelData.label
                    font.pixelSize: Theme.callout
                    checked: modelData.checked
                    // The last category stays on; the box follows the stored list again.
                    onToggled: { view.setRootCategory(modelData.value, checked); checked = Qt.binding(() => modelData.checked) }
                }
            }
        }
    }

    OptionPicker {
        objectName: "waveColorPicker"
        label: Tr.t("cdj_wave_color", Tr.language)
        options: view.waveColorOptions
        current: view.waveColor
        onPicked: value => view.waveColor = value
    }
    OptionPicker {
        objectName: "overviewPicker"
        label: Tr.t("cdj_overview", Tr.language)
        options: view.overviewOptions
        current: view.overview
        onPicked: value => view.overview = value
    }
    OptionPicker {
        objectName: "keyDisplayPicker"
        label: Tr.t("cdj_key_display", Tr.language)
        options: view.keyDisplayOptions
        current: view.keyDisplay
        onPicked: value => view.keyDisplay = value
    }
    OptionPicker {
        objectName: "wavePositionPicker"
        label: Tr.t("cdj_wave_position", Tr.language)
        options: view.wavePositionOptions
        current: view.wavePosition
        onPicked: value => view.wavePosition = value
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

    RowLayout {
        Text { textFormat: Text.PlainText; text: view.countsText; color: Theme.secondaryText; font.pixelSize: Theme.caption }
        Item { Layout.fillWidth: true }
        Button { text: Tr.t("cdj_rebuild_cache", Tr.language); font.pixelSize: Theme.caption; onClicked: view.rebuildCache() }
        Button {
            objectName: "logButton"
            text: view.showLog ? Tr.t("cdj_log_hide", Tr.language) : Tr.t("cdj_log_show", Tr.language)
            font.pixelSize: Theme.caption
            onClicked: view.showLog = !view.showLog
        }
    }

    Repeater {
        model: view.deviceRows
        RowLayout {
            required property var modelData
            SymbolImage { symbol: modelData.symbol; color: Theme.secondaryText }
            Text { textFormat: Text.PlainText; text: modelData.text; color: Theme.primaryText; font.pixelSize: Theme.caption }
            Text {
                visible: modelData.deckText.length > 0
                textFormat: Text.PlainText
                text: modelData.deckText
                color: modelData.deckLive ? Theme.green : Theme.secondaryText
                font.pixelSize: Theme.caption
            }
        }
    }

    ScrollView {
        visible: view.showLog
        Layout.fillWidth: true
        Layout.preferredHeight: 220
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        TextArea {
            objectName: "logText"
            readOnly: true
            selectByMouse: true
            text: view.logLines.join("\n")
            font.family: "monospace"
            font.pixelSize: 10
            color: Theme.primaryText
        }
    }

    Text {
        text: Tr.t("cdj_section_footer", Tr.language)
        color: Theme.secondaryText
        font.pixelSize: Theme.caption
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
}
