import QtQuick
import QtQuick.Controls

// A text field of the designers: a text longer than the field shows from its
// start whenever the DJ is not typing in it (a text set from the model would
// otherwise show its end, cut off at the left).
TextField {
    onTextChanged: if (!activeFocus) cursorPosition = 0
    onActiveFocusChanged: if (!activeFocus) cursorPosition = 0
    Component.onCompleted: cursorPosition = 0
}
