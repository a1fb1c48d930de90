import QtQuick
import QtQuick.Controls

// The title row of a Dialog whose title shows data (a guest's name, a file's):
// a Dialog's own title is drawn as markup, this one as plain text. Use it as
// `header: DialogHeader { text: … }` instead of `title:`. A long title wraps,
// a name without spaces anywhere, so the whole name shows; only an absurdly
// long one is cut after a few lines.
Label {
    textFormat: Text.PlainText
    visible: text.length > 0
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    maximumLineCount: 4
    elide: Label.ElideRight
    font.bold: true
    padding: 12
}
