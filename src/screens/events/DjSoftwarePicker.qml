import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Events

// The event's DJ program with the library's track count per program, the
// hint and the no-tracks warning.
ColumnLayout {
    id: picker
    required property EventManagementViewModel view
    required property string value
    signal picked(string value)

    readonly property var options: [{ label: Tr.t("event_not_set", Tr.language), value: "" }].concat(view.djSoftwareOptions)

    spacing: 4
    RowLayout {
        Label { text: Tr.t("event_active_dj_software", Tr.language); color: Theme.primaryText }
        Item { Layout.fillWidth: true }
        ComboBox {
            objectName: "djSoftwarePicker"
            // As wide as its longest choice (a program with its track count),
            // whichever is chosen, so no choice is cut in the field or the list.
            implicitContentWidthPolicy: ComboBox.WidestText
            model: picker.options.map(o => o.label)
            currentIndex: Math.max(0, picker.options.findIndex(o => o.value === picker.value))
            onActivated: index => picker.picked(picker.options[index].value)
        }
    }
    Label {
        Layout.fillWidth: true
        text: Tr.t("event_dj_software_hint", Tr.language)
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }
    Label {
        // Read again whenever the event library's tracks change.
        readonly property string warning: (picker.view.session ? picker.view.session.cachedTracks.length : 0) >= 0
                                          ? picker.view.noTracksWarning(picker.value) : ""
        visible: warning.length > 0
        textFormat: Text.PlainText
        text: warning
        font.pixelSize: Theme.caption
        color: Theme.orange
    }
}
