import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.WebService

// The sign-in screen of the main window while nobody is signed in.
Item {
    id: root
    objectName: "loginView"

    required property AuthStore auth
    required property SettingsStore settings

    LoginViewModel {
        id: view
        auth: root.auth
        settings: root.settings
        onShowEmailFlowChanged: showEmailFlow ? sheet.open() : sheet.close()
    }

    // Background, beams and veil.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#1b0d33" }
            GradientStop { position: 0.55; color: "#0d0718" }
            GradientStop { position: 1.0; color: "#050308" }
        }
    }
    SpotlightsView {
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.22
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 340
        // Taller when the content needs it (the Apple note plus an error line).
        height: Math.max(view.devServerEnabled ? 600 : 560, content.implicitHeight + 72)
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.5)
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 36
            spacing: 28

            // Header: logo (triple click: developer switch), subtitle, badge.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 180
                    Layout.preferredHeight: 180 * sourceSize.height / Math.max(1, sourceSize.width)
                    source: "qrc:/Jukora/WebService/JukoraLogoBig.png"
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    TapHandler {
                        onTapped: if (tapCount === 3) view.tripleClickLogo()
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Tr.t("login_subtitle", Tr.language)
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: 17
                }
                Rectangle {
                    visible: view.devServerEnabled
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: badge.implicitWidth + 24
                    implicitHeight: badge.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(1, 0.6, 0, 0.15)
                    Row {
                        id: badge
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: "orange"
                        }
                        Label {
                            text: Tr.t("login_dev_server_badge", Tr.language)
                            color: "orange"
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                }
            }

            // Terms: the gate in front of both sign-in buttons.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 260
                spacing: 6
                CheckBox {
                    id: termsBox
                    Layout.fillWidth: true
                    checked: view.acceptedTerms
                    onToggled: view.acceptedTerms = checked
                    text: Tr.t("terms_accept_checkbox", Tr.language)
                    contentItem: Label {
                        leftPadding: termsBox.indicator.width + termsBox.spacing
                        textFormat: Text.PlainText
                        text: termsBox.text
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: 11
                        wrapMode: Text.WordWrap
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                Row {
                    leftPadding: 20
                    spacing: 14
                    Label {
                        text: Tr.t("terms_link_terms", Tr.language)
                        color: Qt.rgba(0.66, 0.55, 0.98, 1)
                        font.pixelSize: 11
                        TapHandler { onTapped: view.openTerms() }
                    }
                    Label {
                        text: Tr.t("terms_link_privacy", Tr.language)
                        color: Qt.rgba(0.66, 0.55, 0.98, 1)
                        font.pixelSize: 11
                        TapHandler { onTapped: view.openPrivacy() }
                    }
                }
            }

            // The two ways of signing in.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 14
                Button {
                    id: appleButton
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 260
                    Layout.preferredHeight: 44
                    enabled: view.acceptedTerms && root.auth.appleSignInAvailable
                    // Its colours are its own in every state: faded when it cannot be used.
                    opacity: enabled ? 1 : 0.45
                    text: Tr.t("login_apple_button", Tr.language)
                    palette.button: "white"
                    palette.buttonText: "black"
                    onClicked: view.signInWithApple()
                }
                Label {
                    visible: !root.auth.appleSignInAvailable
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 260
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: Tr.t("login_apple_unavailable", Tr.language)
                    color: Qt.rgba(1, 1, 1, 0.5)
                    font.pixelSize: 10
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 260
                    Layout.maximumWidth: 260
                    spacing: 0
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Qt.rgba(1, 1, 1, 0.22)
                    }
                    Label {
                        leftPadding: 10
                        rightPadding: 10
                        text: Tr.t("login_or_divider", Tr.language)
                        color: Qt.rgba(1, 1, 1, 0.5)
                        font.pixelSize: 12
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: Qt.rgba(1, 1, 1, 0.22)
                    }
                }
                Button {
                    objectName: "emailSignInButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 228
                    enabled: view.acceptedTerms
                    opacity: view.acceptedTerms ? 1 : 0.45
                    text: "\u2709  " + Tr.t("login_email_button", Tr.language)
                    palette.button: Qt.rgba(1, 1, 1, 0.25)
                    palette.buttonText: "white"
                    onClicked: view.showEmailFlow = true
                }
            }

            // The last sign-in failure.
            Label {
                visible: root.auth.errorMessage !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 260
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: root.auth.errorMessage
                color: "#ef4444"
                font.pixelSize: 13
            }
            // The stored sign-in could not be restored at launch (the keychain or
            // the service did not answer): it is tried again.
            Button {
                objectName: "restoreRetryButton"
                visible: root.auth.restoreFailed
                Layout.alignment: Qt.AlignHCenter
                text: Tr.t("auth_keychain_retry", Tr.language)
                palette.button: Qt.rgba(1, 1, 1, 0.25)
                palette.buttonText: "white"
                onClicked: root.auth.retry()
            }

            Item {
                Layout.fillHeight: true
            }

            // Footer: language and privacy note.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                // One language is always chosen: clicking the chosen one keeps it.
                ButtonGroup {
                    id: languageGroup
                    exclusive: true
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    Repeater {
                        model: ["de", "en"]
                        delegate: Button {
                            required property string modelData
                            objectName: "language_" + modelData
                            width: 44
                            checkable: true
                            ButtonGroup.group: languageGroup
                            checked: view.language === modelData
                            text: modelData.toUpperCase()
                            onClicked: view.chooseLanguage(modelData)
                        }
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 268
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: Tr.t("login_privacy_note", Tr.language)
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 10
                }
            }
        }
    }

    // The e-mail code sheet.
    Popup {
        id: sheet
        objectName: "emailSheet"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: 380
        height: 480
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: view.showEmailFlow = false
        // Dark like the backdrop it opens on, in both themes.
        background: Rectangle { color: "#17111f"; radius: 14; border.color: Qt.rgba(1, 1, 1, 0.12) }
        palette.window: "#17111f"
        palette.windowText: "white"
        palette.text: "white"
        palette.base: "#261d33"
        palette.alternateBase: "#261d33"
        palette.placeholderText: "#a8a3b3"
        palette.button: "#3a3048"
        palette.buttonText: "white"
        palette.mid: "#5b5168"
        palette.midlight: "#4a4057"
        palette.dark: "#a8a3b3"
        palette.light: "#6d6379"

        Loader {
            anchors.fill: parent
            active: view.showEmailFlow
            sourceComponent: EmailOTPView {
                auth: root.auth
                onCloseRequested: view.showEmailFlow = false
            }
        }
    }
}
