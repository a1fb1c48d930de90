import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.Ui

// The background mode as a segmented picker: gradient, colour, dark, in the
// interface language. `mode` is the index of the shown mode; only the user's
// own pick reports `picked`.
TabBar {
    id: picker
    property int mode: 0
    signal picked(int mode)

    currentIndex: mode
    Repeater {
        model: DesignPresets.bgModes
        SegmentButton {
            required property string modelData
            required property int index
            objectName: "bgMode_" + index
            text: Tr.t(["design_bg_gradient", "design_bg_color", "design_bg_dark"][index], Tr.language)
            onClicked: {
                if (picker.mode !== index)
                    picker.picked(index)
            }
        }
    }
    onCurrentIndexChanged: if (currentIndex !== mode) currentIndex = Qt.binding(() => mode)
}
