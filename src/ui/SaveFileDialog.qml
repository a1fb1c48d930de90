import QtQuick
import QtQuick.Dialogs
import Jukora.Model
import Jukora.Ui

// The save dialog of every saver: opens in the kind's standard folder (made
// when missing, else the home folder) with the proposed name, keeps the typed
// name when the DJ moves to another folder, and hands over an absolute local
// file address (`chosen`). The saver still checks it (SaveFile.h) and reports
// a failure in its own status line.
FileDialog {
    id: dialog

    // "pictures", "videos" or "documents".
    property string folderKind: "pictures"
    // The file name the dialog proposes, with its extension.
    property string proposedName
    // The extension a typed name gets when it lacks it, without the dot.
    property string suffix

    // The answer, made absolute; the saver writes there.
    signal chosen(url file)

    // The name last shown or typed, so moving between folders keeps it.
    property string keptName

    fileMode: FileDialog.SaveFile
    acceptLabel: Tr.t("btn_save", Tr.language)
    rejectLabel: Tr.t("btn_cancel", Tr.language)

    // Opens in the standard folder with the proposed name.
    function openToSave() {
        const folder = SaveFiles.folder(folderKind)
        keptName = proposedName
        currentFolder = folder
        selectedFile = folder + "/" + encodeURIComponent(proposedName)
        open()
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
    onAccepted: chosen(SaveFiles.answer(selectedFile, currentFolder, suffix, keptName))
}
