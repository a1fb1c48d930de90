import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One profile in the list: logo, name and what it links to. A click selects
// it; the context menu and a swipe from the trailing edge offer deleting.
SwipeDelegate {
    id: row
    objectName: "profileRow"

    required property var entry
    property bool alternate: false

    signal selected()
    signal deleteRequested()

    padding: 0
    topPadding: 3
    bottomPadding: 3
    leftPadding: 6
    rightPadding: 6
    onClicked: row.selected()

    background: Rectangle {
        radius: 6
        color: row.entry.isActive ? Qt.rgba(0.49, 0.23, 0.93, 0.10)
                                  : (row.alternate ? Qt.rgba(0.56, 0.56, 0.58, 0.06) : "transparent")
    }

    contentItem: RowLayout {
        spacing: 10

        // The logo, or the placeholder while it loads and when it fails.
        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Qt.rgba(0.42, 0.42, 0.44, 0.15)
                visible: logo.status !== Image.Ready
                SymbolImage { anchors.centerIn: parent; symbol: "person.fill" }
            }
            Image {
                id: logo
                objectName: "profileLogo"
                source: row.entry.logoUrl
                asynchronous: true
                visible: false
                onStatusChanged: avatar.requestPaint()
            }
            // The logo filling the circle, its excess cut off.
            Canvas {
                id: avatar
                anchors.fill: parent
                opacity: logo.status === Image.Ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InQuad } }
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.clearRect(0, 0, width, height)
                    if (logo.status !== Image.Ready || logo.implicitWidth <= 0 || logo.implicitHeight <= 0)
                        return
                    const side = Math.min(logo.implicitWidth, logo.implicitHeight)
                    ctx.save()
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
                    ctx.clip()
                    ctx.drawImage(logo, (logo.implicitWidth - side) / 2, (logo.implicitHeight - side) / 2, side, side,
                                  0, 0, width, height)
                    ctx.restore()
                }
            }
        }

        // Name and links stand level with the logo: a nested layout would
        // otherwise take the row's height and put the name at its top.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.entry.profileName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.body
                font.weight: row.entry.isActive ? Font.DemiBold : Font.Normal
                color: Theme.primaryText
            }
            RowLayout {
                visible: row.entry.socialText.length > 0 || row.entry.tipText.length > 0 || row.entry.hasWebsite
                spacing: 6
                Label {
                    visible: row.entry.socialText.length > 0
                    textFormat: Text.PlainText
                    text: row.entry.socialText
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
                Label {
                    visible: row.entry.tipText.length > 0
                    textFormat: Text.PlainText
                    text: row.entry.tipText
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
                SymbolImage {
                    visible: row.entry.hasWebsite
                    symbol: "globe"
                    size: Theme.caption2
                }
            }
        }
    }

    swipe.right: Button {
        objectName: "swipeDelete"
        height: row.height
        anchors.right: parent.right
        palette.buttonText: Theme.red
        contentItem: DeleteButtonLabel { color: "white" }
        background: Rectangle { color: Theme.red }
        onClicked: { row.swipe.close(); row.deleteRequested() }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }

    Menu {
        id: menu
        SymbolMenuItem {
            text: Tr.t("profiles_edit", Tr.language)
            symbol: "pencil"
            onTriggered: row.selected()
        }
        MenuSeparator {}
        SymbolMenuItem {
            objectName: "menuDelete"
            text: Tr.t("btn_delete", Tr.language)
            symbol: "trash"
            onTriggered: row.deleteRequested()
        }
    }
}
