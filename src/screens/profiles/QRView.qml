import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles
import Jukora.Live

// The guest page's QR code with the guest and DJ links, copying, saving and printing.
Rectangle {
    id: root
    objectName: "qrView"

    required property SettingsStore settings
    required property EventSession session
    // The profile calls the application built.
    required property ProfilesCalls profilesCalls
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    readonly property QRViewModel model: view

    color: Theme.background

    QRViewModel {
        id: view
        api: root.profilesCalls
        settings: root.settings
        session: root.session
    }

    Component.onCompleted: view.refreshQRScreen()

    component LinkBlock: ColumnLayout {
        property string labelKey
        property string symbol
        property string link
        property bool linkIsURL
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 6
        RowLayout {
            spacing: 4
            SymbolImage { symbol: parent.parent.symbol }
            Label {
                textFormat: Text.PlainText
                text: Tr.t(parent.parent.labelKey, Tr.language)
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
        }
        Label {
            visible: parent.linkIsURL
            Layout.fillWidth: true
            text: parent.link
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.family: "monospace"
            font.pixelSize: Theme.body
            font.underline: true
            color: Theme.link
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Qt.openUrlExternally(parent.text)
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth - 80
            x: 40
            spacing: 24

            Item { implicitHeight: 16 }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: Tr.t("qr_share_title", Tr.language)
                font.pixelSize: Theme.title2
                font.bold: true
                color: Theme.primaryText
            }
            Label {
                objectName: "qrEventName"
                Layout.alignment: Qt.AlignHCenter
                visible: view.hasEvent
                text: view.eventName
                textFormat: Text.PlainText
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                color: Theme.secondaryText
            }
            Rectangle {
                objectName: "qrCode"
                Layout.alignment: Qt.AlignHCenter
                visible: view.hasQRImage
                implicitWidth: 300 + 24
                implicitHeight: 300 + 24
                radius: 16
                color: "white"
                border.color: Qt.rgba(0, 0, 0, 0.15)
                Image {
                    anchors.centerIn: parent
                    width: 300
                    height: 300
                    source: view.qrImageSource
                    smooth: false
                    mipmap: false
                }
            }
            LinkBlock {
                objectName: "guestLinkBlock"
                labelKey: "qr_guest_link"
                symbol: "person.2"
                link: view.guestLink
                linkIsURL: view.guestLinkIsURL
            }
            ColumnLayout {
                visible: view.hasEvent
                Layout.fillWidth: true
                spacing: 6
                LinkBlock {
                    objectName: "djLinkBlock"
                    labelKey: "qr_dj_link"
                    symbol: "music.note.house"
                    link: view.djLink
                    linkIsURL: view.djLinkIsURL
                }
                // The PIN is hidden until the DJ asks for it: this screen is shown to guests.
                RowLayout {
                    objectName: "pinRow"
                    visible: view.showPinRow
                    Layout.leftMargin: 4
                    spacing: 4
                    Label {
                        text: Tr.t("qr_pin_label", Tr.language)
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                    TextEdit {
                        objectName: "pinText"
                        text: view.pinText
                        readOnly: true
                        selectByMouse: view.pinRevealed
                        font.family: "monospace"
                        font.pixelSize: Theme.caption
                        font.bold: true
                        color: Theme.primaryText
                    }
                    AbstractButton {
                        objectName: "revealPin"
                        implicitWidth: eye.implicitWidth
                        implicitHeight: eye.implicitHeight
                        contentItem: SymbolImage { id: eye; symbol: view.pinRevealed ? "eye.slash" : "eye" }
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.t(view.pinRevealed ? "qr_pin_hide" : "qr_pin_show", Tr.language)
                        onClicked: view.pinRevealed = !view.pinRevealed
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 16
                SymbolButton {
                    objectName: "copyLink"
                    symbol: "doc.on.doc"
                    text: Tr.t("qr_copy_url", Tr.language)
                    onClicked: view.copyLink()
                }
                SymbolButton {
                    objectName: "saveCode"
                    symbol: "square.and.arrow.down"
                    text: Tr.t("qr_save_code", Tr.language)
                    enabled: !saveDialog.visible
                    onClicked: if (view.beginSave()) saveDialog.openToSave()
                }
                SymbolButton {
                    objectName: "printCode"
                    symbol: "printer"
                    text: Tr.t("qr_print", Tr.language)
                    onClicked: view.printQRCode()
                }
            }
            Label {
                objectName: "saveError"
                visible: view.saveError.length > 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Tr.t("qr_save_failed", Tr.language).arg(view.saveError)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }
            Label {
                objectName: "confirmation"
                visible: view.confirmationText.length > 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: view.confirmationText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.green
            }
            Item { implicitHeight: 16 }
        }
    }

    SaveFileDialog {
        id: saveDialog
        dialog: root.sharedSaveDialog
        title: Tr.t("save_title_qr_code", Tr.language)
        nameFilters: ["PNG (*.png)"]
        suffix: "png"
        folderKind: "pictures"
        proposedName: view.proposedFileName
        onChosen: file => { if (view.saveQRCodeTo(file)) saveDialog.saved(file) }
    }
}
