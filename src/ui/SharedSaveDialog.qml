import QtQuick
import QtQuick.Dialogs
import Jukora.Model
import Jukora.Ui

// The save dialog of a window, made once (SaveFiles.sharedDialog) and lent to
// one saver (a SaveFileDialog) at a time: Qt 6.4's own file dialog keeps a
// thread of every instance made, after the instance is gone. It opens in the
// saver's standard folder (made when missing, else the home folder) with the
// proposed name, keeps the typed name when the DJ moves to another folder, and
// hands the absolute local file address to the saver that opened it, and to
// no other.
FileDialog {
    id: dialog

    // The saver that opened the dialog; null once it answered or went away.
    property QtObject owner
    // The owner's extension for a typed name without one (no dot).
    property string suffix
    // The name last shown or typed, so moving between folders keeps it.
    property string keptName

    fileMode: FileDialog.SaveFile
    acceptLabel: Tr.t("btn_save", Tr.language)
    rejectLabel: Tr.t("btn_cancel", Tr.language)

    // Opens for `request` in its standard folder with its proposed name. A
    // saver that still held the dialog is told it was cancelled.
    function openFor(request) {
        const previous = owner
        owner = null
        if (visible)
            close()
        if (previous && previous !== request)
            previous.rejected()
        owner = request
        title = request.title
        nameFilters = request.nameFilters
        suffix = request.suffix
        const folder = SaveFiles.folder(request.folderKind)
        keptName = request.proposedName
        currentFolder = folder
        selectedFile = folder + "/" + encodeURIComponent(request.proposedName)
        open()
    }

    // `request` goes away: the dialog closes if it is still its, answering
    // nobody.
    function release(request) {
        if (owner !== request)
            return
        owner = null
        if (visible)
            close()
    }

    onSelectedFileChanged: {
        if (!visible)
            return
        const name = SaveFiles.fileName(selectedFile)
        if (name.length > 0 && !SaveFiles.isFolder(selectedFile))
            keptName = name
    }
    // A click on the path bar selects a folder in place of the file; the
    // name stays what it was.
    onCurrentFolderChanged: {
        if (visible && keptName.length > 0)
            SaveFiles.keepFileName(parentWindow, keptName)
    }
    onAccepted: {
        const request = owner
        owner = null
        if (request)
            request.chosen(SaveFiles.answer(selectedFile, currentFolder, suffix, keptName))
    }
    onRejected: {
        const request = owner
        owner = null
        if (request)
            request.rejected()
    }
}
