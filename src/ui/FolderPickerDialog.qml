import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// The folder picker of every screen that asks for a folder (model:
// FolderPickerDialogModel). Set `currentFolder` and open it; on `accepted`
// read `selectedFolder`: the sub-folder the DJ clicked, else the folder the
// DJ is in. A double click or Return goes into a sub-folder, a press beside
// the rows lets the clicked one go, the path field takes a typed folder
// (hidden ones too). Escape and "Abbrechen" close it without an answer.
Popup {
    id: root
    // Where it opens; read when it opens.
    property url currentFolder
    // The answer, once accepted.
    readonly property url selectedFolder: picker.answerUrl
    property string title
    property string acceptLabel: Tr.t("settings_panel_select", Tr.language)
    readonly property alias model: picker
    signal accepted()
    signal rejected()

    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 20
    closePolicy: Popup.NoAutoClose

    FolderPickerDialogModel { id: picker }

    onAboutToShow: picker.show(currentFolder)
    onOpened: rows.forceActiveFocus()

    function accept() {
        close()
        accepted()
    }
    function reject() {
        close()
        rejected()
    }

    Shortcut { sequence: "Escape"; enabled: root.opened; onActivated: root.reject() }

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            Layout.fillWidth: true
            Layout.maximumWidth: 560
            visible: text.length > 0
            textFormat: Text.PlainText
            text: root.title
            wrapMode: Text.Wrap
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
        RowLayout {
            spacing: 8
            ToolButton {
                objectName: "folderPickerUp"
                enabled: picker.canGoUp
                contentItem: SymbolImage { symbol: "arrow.up"; color: parent.enabled ? Theme.primaryText : Theme.secondaryText }
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("folder_picker_up", Tr.language)
                onClicked: picker.up()
            }
            TextField {
                id: pathField
                objectName: "folderPickerPath"
                Layout.fillWidth: true
                text: picker.folder
                selectByMouse: true
                onAccepted: {
                    if (!picker.goTo(text))
                        text = picker.folder
                    rows.forceActiveFocus()
                }
            }
        }
        Rectangle {
            Layout.preferredWidth: 560
            Layout.preferredHeight: 300
            color: Theme.background
            border.color: Theme.divider
            ListView {
                id: rows
                objectName: "folderPickerRows"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                focus: true
                boundsBehavior: Flickable.StopAtBounds
                model: picker.subfolders
                currentIndex: picker.chosenIndex
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    objectName: "folderPickerRow" + index
                    width: ListView.view.width
                    highlighted: index === picker.chosenIndex
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolImage { symbol: "folder"; color: Theme.accent }
                        Label {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: modelData
                            elide: Text.ElideMiddle
                            color: Theme.primaryText
                        }
                    }
                    onClicked: picker.choose(index)
                    onDoubleClicked: picker.enter(index)
                }
                // A press beside the rows: nothing is chosen, the folder shown is the answer.
                TapHandler {
                    onTapped: eventPoint => {
                        if (rows.indexAt(eventPoint.position.x + rows.contentX, eventPoint.position.y + rows.contentY) < 0)
                            picker.clearChoice()
                    }
                }
                Keys.onUpPressed: picker.choose(Math.max(0, picker.chosenIndex - 1))
                Keys.onDownPressed: picker.choose(Math.min(picker.subfolders.length - 1, picker.chosenIndex + 1))
                Keys.onReturnPressed: picker.chosenIndex >= 0 ? picker.enter(picker.chosenIndex) : root.accept()
                Keys.onEnterPressed: picker.chosenIndex >= 0 ? picker.enter(picker.chosenIndex) : root.accept()
            }
        }
        // What "Select" takes, said before it is pressed.
        Label {
            objectName: "folderPickerAnswer"
            Layout.fillWidth: true
            Layout.maximumWidth: 560
            textFormat: Text.PlainText
            text: Tr.t("folder_picker_answer", Tr.language).arg(picker.answer)
            elide: Text.ElideMiddle
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12
            Button {
                objectName: "folderPickerCancel"
                text: Tr.t("btn_cancel", Tr.language)
                onClicked: root.reject()
            }
            Button {
                objectName: "folderPickerSelect"
                text: root.acceptLabel
                highlighted: true
                onClicked: root.accept()
            }
        }
    }
}
