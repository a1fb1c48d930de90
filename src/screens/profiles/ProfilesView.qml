import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles
import Jukora.Live

// The DJ's profiles: the list on the left, the editor of the chosen or of a
// new profile on the right.
Rectangle {
    id: root
    objectName: "profilesView"

    required property SettingsStore settings
    required property EventSession session
    // The profile calls the application built.
    required property ProfilesCalls profilesCalls
    // The saves that outlive the screen (the application's).
    required property ProfileActions profileActions
    readonly property ProfilesViewModel model: view

    color: Theme.background

    ProfilesViewModel {
        id: view
        api: root.profilesCalls
        settings: root.settings
        session: root.session
        actions: root.profileActions
        onShowDeleteConfirmationChanged: showDeleteConfirmation ? deleteAlert.open() : deleteAlert.close()
    }

    Component.onCompleted: view.loadProfiles()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: Tr.t("nav_profiles", Tr.language)
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                    Label {
                        objectName: "profileCount"
                        textFormat: Text.PlainText
                        text: Tr.language, view.countText
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "newProfileButton"
                    text: Symbols.glyph("plus")
                    font.family: Symbols.fontFamily
                    implicitWidth: 36
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("profiles_new", Tr.language)
                    onClicked: view.startNewProfile()
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

            RowLayout {
                objectName: "errorLine"
                visible: view.errorMessage.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                SymbolImage { symbol: "xmark.circle.fill"; color: Theme.red }
                Label {
                    Layout.fillWidth: true
                    text: view.errorMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.red
                }
            }
            RowLayout {
                objectName: "successLine"
                visible: view.successMessage.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                SymbolImage { symbol: "checkmark.circle.fill"; color: Theme.green }
                Label {
                    Layout.fillWidth: true
                    text: view.successMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.green
                }
            }

            // The list, or while it loads, the spinner with its line, centred
            // in the space below the header (never over it).
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                Column {
                    objectName: "loadingView"
                    visible: view.listCase === "loading"
                    anchors.centerIn: parent
                    width: parent.width - 32
                    spacing: 8
                    Spinner {
                        objectName: "loadingIndicator"
                        anchors.horizontalCenter: parent.horizontalCenter
                        running: parent.visible
                    }
                    Label {
                        objectName: "loadingText"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: Tr.t("profiles_loading", Tr.language)
                        color: Theme.secondaryText
                    }
                }

                ListView {
                    objectName: "profileList"
                    visible: view.listCase === "list"
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    spacing: 2
                    model: view.rows
                    delegate: ProfileListRow {
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        entry: modelData
                        alternate: index % 2 === 1
                        onSelected: view.selectProfile(modelData.id)
                        onDeleteRequested: view.requestDelete(modelData.id)
                    }
                }
            }
        }

        Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Theme.divider }

        // The detail area: the editor, or the placeholder.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                objectName: "editorLoader"
                anchors.fill: parent
                active: view.editor !== null
                sourceComponent: ProfileEditPanel { panel: view.editor }
            }

            // Profiles, none chosen.
            ColumnLayout {
                objectName: "noProfileSelected"
                anchors.centerIn: parent
                visible: view.detailCase === "unselected"
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "person.crop.rectangle.stack"
                    size: 36
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Tr.t("profiles_no_profile_selected", Tr.language)
                    font.pixelSize: Theme.title2
                    color: Theme.secondaryText
                }
            }

            // No profiles: what a profile is and how to make one.
            ColumnLayout {
                objectName: "emptyView"
                visible: view.detailCase === "empty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 8
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "person.crop.rectangle.stack"
                    size: 36
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Tr.t("profiles_empty_title", Tr.language)
                    font.pixelSize: Theme.title2
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("profiles_empty_description", Tr.language)
                    color: Theme.secondaryText
                }
            }
        }
    }

    Dialog {
        id: deleteAlert
        objectName: "deleteAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("profiles_delete_title", Tr.language)
        Label { text: view.deleteMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap; width: parent.width }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_cancel", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: Tr.t("btn_delete", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole }
        }
        onDiscarded: { view.confirmDelete(); close() }
        onClosed: view.showDeleteConfirmation = false
    }
}
