import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Jukora.Model
import Jukora.Ui

// The save dialog of a window, made once with the window and handed to the
// layouts shown in it, lent to one saver (a SaveFileDialog) at a time: Qt
// 6.4's own file dialog keeps a thread of every instance made, after the
// instance is gone. It opens in the folder last saved into (a save there
// succeeded: the saver says so through its `saved`) for the saver's
// kind of file, else in the kind's standard folder (made when missing, else
// the home folder) with the proposed name and the saver's
// title, keeps the typed name when the DJ moves to another folder, and hands
// the absolute local file address to the saver that opened it, and to no
// other. An answer that would replace something asks first; "Cancel" there
// goes back to the dialog with the name in place, so the DJ can choose
// another name or cancel the save itself.
FileDialog {
    id: dialog

    // The saver that opened the dialog; null once it answered or went away.
    property SaveRequest owner
    // The answer for `saver` (a SaveFileDialog): its file, or that it was cancelled.
    signal answeredTo(SaveRequest saver, url file)
    signal cancelledFor(SaveRequest saver)
    // The owner's extension for a typed name without one (no dot).
    property string suffix
    // The owner's kind of file ("pictures", …): its folder is remembered per kind.
    property string folderKind
    // The name last shown or typed, so moving between folders keeps it.
    property string keptName
    // The answer waiting for the replace question (a file URL).
    property url replacing
    // Counts the dialog's lendings and answers, so a question closed late
    // never speaks for a later one.
    property int turn: 0
    // The dialog or its replace question shows.
    readonly property bool asking: visible || replaceQuestion.visible

    fileMode: FileDialog.SaveFile
    // The replace question is ours, in the interface language, also where
    // the platform's own dialog would ask in its own.
    options: FileDialog.DontConfirmOverwrite
    acceptLabel: Tr.t("btn_save", Tr.language)
    rejectLabel: Tr.t("btn_cancel", Tr.language)

    // Opens for `request` in its standard folder with its proposed name. A
    // saver that still held the dialog is told it was cancelled.
    function openFor(request) {
        const previous = owner
        owner = null
        ++turn
        replaceQuestion.close()
        if (visible)
            close()
        if (previous && previous !== request)
            cancelledFor(previous)
        owner = request
        title = request.title
        nameFilters = request.nameFilters
        suffix = request.suffix
        folderKind = request.folderKind
        showIn(SaveFiles.startFolder(request.folderKind), request.proposedName)
    }

    function showIn(folder, name) {
        keptName = name
        currentFolder = folder
        selectedFile = folder + "/" + encodeURIComponent(name)
        open()
    }

    // `request` goes away: the dialog closes if it is still its, answering
    // nobody.
    function release(request) {
        if (owner !== request)
            return
        owner = null
        ++turn
        replaceQuestion.close()
        if (visible)
            close()
    }

    // Cancels for the saver that holds the dialog or its question.
    function cancel() {
        const request = owner
        owner = null
        ++turn
        replaceQuestion.close()
        if (visible)
            close()
        if (request)
            cancelledFor(request)
    }

    function answer(file) {
        const request = owner
        owner = null
        ++turn
        if (!request)
            return
        answeredTo(request, file)
    }

    // A file the DJ picks gives its name; a folder that becomes the list's
    // current entry (the first one, as the listing comes or the list takes
    // the focus) leaves the name as it was.
    onSelectedFileChanged: {
        if (!visible)
            return
        const name = SaveFiles.fileName(selectedFile)
        if (SaveFiles.isFolder(selectedFile)) {
            if (keptName.length > 0)
                SaveFiles.keepFileName(parentWindow, keptName)
        } else if (name.length > 0) {
            keptName = name
        }
    }
    // A click on the path bar selects a folder in place of the file; the
    // name stays what it was.
    onCurrentFolderChanged: {
        if (visible && keptName.length > 0)
            SaveFiles.keepFileName(parentWindow, keptName)
    }
    onAccepted: {
        if (!owner)
            return
        const file = SaveFiles.answer(selectedFile, currentFolder, suffix, keptName)
        if (!SaveFiles.wouldReplace(file)) {
            answer(file)
            return
        }
        replacing = file
        replaceQuestion.turn = turn
        replaceQuestion.open()
    }
    onRejected: {
        const request = owner
        owner = null
        if (request)
            cancelledFor(request)
    }

    // "“Poster.png” already exists. Replace it?", with the folder it is in; for
    // a name that is a link, where the link leads, since the file there is
    // what a save replaces (or makes, when the link leads nowhere yet).
    Dialog {
        id: replaceQuestion
        objectName: "saveReplaceQuestion"
        // Where the name leads when it is a link, empty otherwise, and whether
        // a file is there: looked at each time the question shows, since the
        // same name may have become a link since it was last asked about.
        property string linkTarget
        property bool replacesFile: true
        parent: dialog.parentWindow ? dialog.parentWindow.contentItem : null
        anchors.centerIn: parent
        // Not bound to the window's width: the question is made with the window,
        // and a width that follows it while hidden makes its wrapped text lay
        // itself out in a loop. No window it shows in is narrower.
        width: 440
        modal: true
        closePolicy: Popup.CloseOnEscape
        header: DialogHeader {
            text: Tr.t(replaceQuestion.linkTarget.length > 0 ? "save_link_title" : "save_replace_title", Tr.language)
                      .arg(SaveFiles.fileName(dialog.replacing))
        }
        Label {
            objectName: "saveReplaceMessage"
            width: parent.width
            text: replaceQuestion.linkTarget.length === 0
                  ? Tr.t("save_replace_message", Tr.language).arg(SaveFiles.folderText(dialog.replacing))
                  : Tr.t(replaceQuestion.replacesFile ? "save_link_message" : "save_link_dangling_message", Tr.language)
                        .arg(replaceQuestion.linkTarget)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "saveReplaceCancel"
                text: Tr.t("btn_cancel", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "saveReplaceConfirm"
                text: replaceQuestion.replacesFile ? Tr.t("save_replace_button", Tr.language) : Tr.t("btn_save", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            }
        }
        property bool confirmed
        // The dialog's turn the question was asked in.
        property int turn: -1
        onAboutToShow: {
            confirmed = false
            linkTarget = SaveFiles.linkTarget(dialog.replacing)
            replacesFile = linkTarget.length === 0 || SaveFiles.linkLeadsToFile(dialog.replacing)
        }
        onDiscarded: {
            confirmed = true
            close()
        }
        // "Replace" answers the saver; "Cancel" or Escape go back to the
        // dialog, in the file's folder with its name. Closed because the
        // saver went away or another opened the dialog: nothing.
        onClosed: {
            if (!dialog.owner || turn !== dialog.turn)
                return
            if (confirmed)
                dialog.answer(dialog.replacing)
            else
                dialog.showIn(SaveFiles.folderOf(dialog.replacing), SaveFiles.fileName(dialog.replacing))
        }
    }
}
