import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles
import Jukora.Live
import Jukora.WebService

// Opens the web service's console in the browser and reloads the event's data.
Rectangle {
    id: root
    objectName: "webConsoleView"

    required property SettingsStore settings
    required property EventSession session
    property AuthStore auth: null
    readonly property WebConsoleViewModel model: view

    color: Theme.background

    WebConsoleViewModel {
        id: view
        settings: root.settings
        session: root.session
        auth: root.auth
    }

    ColumnLayout {
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; topMargin: 16 }
        width: Math.min(480, root.width - 32)
        spacing: 24

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 32
            spacing: 8
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                symbol: "globe"
                size: 45
                color: Theme.purple
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                textFormat: Text.PlainText
                text: Tr.t("DJ Web Console", Tr.language)
                font.pixelSize: Theme.title2
                font.bold: true
                color: Theme.primaryText
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.t("web_console_subtitle", Tr.language)
                color: Theme.secondaryText
            }
        }

        SymbolButton {
            objectName: "openConsole"
            Layout.alignment: Qt.AlignHCenter
            highlighted: true
            symbol: "safari"
            text: Tr.t("web_console_open_browser", Tr.language)
            onClicked: view.openConsole()
        }
        Label {
            objectName: "consoleHost"
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: view.consoleHost
            font.pixelSize: Theme.caption2
            color: Theme.tertiaryText
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: Tr.t("web_console_refresh_title", Tr.language)
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.t("web_console_refresh_hint", Tr.language)
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            Button {
                objectName: "refreshNow"
                Layout.alignment: Qt.AlignHCenter
                enabled: !view.isRefreshing
                contentItem: RowLayout {
                    spacing: 6
                    Spinner {
                        visible: view.isRefreshing
                        running: visible
                        implicitWidth: 16
                        implicitHeight: 16
                    }
                    SymbolImage { visible: !view.isRefreshing; symbol: "arrow.clockwise"; color: Theme.primaryText }
                    Text {
                        textFormat: Text.PlainText
                        text: Tr.t(view.isRefreshing ? "web_console_refreshing" : "web_console_refresh_now", Tr.language)
                        color: view.isRefreshing ? Theme.tertiaryText : Theme.primaryText
                    }
                }
                onClicked: view.refreshNow()
            }
            Label {
                objectName: "lastRefresh"
                Layout.alignment: Qt.AlignHCenter
                visible: view.hasLastRefresh
                textFormat: Text.PlainText
                text: view.hasLastRefresh ? view.lastRefreshText(Tr.language) : ""
                font.pixelSize: Theme.caption2
                color: Theme.tertiaryText
            }
        }
    }
}
