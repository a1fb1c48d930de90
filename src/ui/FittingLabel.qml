import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A one-line text in a row layout that is as wide as its text while the row
// has room and is cut at the right only when the row truly lacks it; what
// follows it in the row stays right beside the text. The row's left-over
// width goes to a filler after it (an Item with Layout.fillWidth), so that the
// row itself can widen and the parts after it keep their places.
Label {
    Layout.fillWidth: true
    // Whole pixels: the layout rounds widths down, and a fraction short of
    // the text's width cuts a text that fits.
    Layout.maximumWidth: Math.ceil(implicitWidth)
    textFormat: Text.PlainText
    elide: Text.ElideRight
}
