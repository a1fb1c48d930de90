import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// The five event types.
RowLayout {
    id: picker
    required property string value
    signal picked(string value)
    readonly property var types: ["club", "wedding", "corporate", "festival", "private"]

    Label { text: Tr.t("event_type", Tr.language); color: Theme.primaryText }
    Item { Layout.fillWidth: true }
    ComboBox {
        objectName: "eventTypePicker"
        model: [Tr.t("event_type_club", Tr.language), Tr.t("event_type_wedding", Tr.language),
                Tr.t("event_type_corporate", Tr.language), Tr.t("event_type_festival", Tr.language),
                Tr.t("event_type_private", Tr.language)]
        currentIndex: Math.max(0, picker.types.indexOf(picker.value))
        onActivated: index => picker.picked(picker.types[index])
    }
}
