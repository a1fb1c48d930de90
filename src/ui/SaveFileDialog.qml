import QtQuick
import Jukora.Ui

// What a saver declares to ask for a file to save to (a SaveRequest: the
// kind's standard folder, the proposed name, the name filters). The dialog
// itself is its window's one (SharedSaveDialog), handed to the saver's layout
// and lent from openToSave until it closes; only the saver that opened it
// hears the answer (`chosen` or `rejected`). An answer that would replace a
// file is asked about first. A saver that goes away while it shows closes it.
SaveRequest {
    id: request

    // The save dialog of the window the saver shows in.
    required property SharedSaveDialog dialog

    // The answer, made absolute; the saver writes there (SaveFile.h checks it).
    signal chosen(url file)
    signal rejected()

    // Its answers, each meant for the saver that holds it.
    readonly property Connections answers: Connections {
        target: request.dialog
        function onAnsweredTo(saver, file) {
            if (saver === request)
                request.chosen(file)
        }
        function onCancelledFor(saver) {
            if (saver === request)
                request.rejected()
        }
    }
    // Whether the dialog, or its question before replacing a file, shows for this saver.
    readonly property bool visible: dialog !== null && dialog.asking && dialog.owner === request
    readonly property string acceptLabel: dialog ? dialog.acceptLabel : ""

    // Opens the dialog in the standard folder with the proposed name; false
    // when the saver was handed none.
    function openToSave() {
        if (!dialog)
            return false
        dialog.openFor(request)
        return true
    }

    // The saver wrote `file` (an answer it was handed): the next save of its
    // kind opens in that folder. A save that failed is not reported.
    function saved(file) {
        SaveFiles.rememberFolder(folderKind, file)
    }

    function reject() {
        if (visible)
            dialog.cancel()
    }

    Component.onDestruction: if (dialog) dialog.release(request)
}
