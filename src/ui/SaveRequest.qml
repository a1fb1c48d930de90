import QtQuick

// What a saver asks its window's save dialog (SharedSaveDialog) for: the
// title line, the name filters, the kind's standard folder, the proposed name
// and the extension a typed name gets. SaveFileDialog is the saver's side.
QtObject {
    // The dialog's title line: what is saved ("QR-Code speichern").
    property string title
    property var nameFilters: []
    // "pictures", "videos" or "documents".
    property string folderKind: "pictures"
    // The file name the dialog proposes, with its extension.
    property string proposedName
    // The extension a typed name gets when it lacks it, without the dot.
    property string suffix
}
