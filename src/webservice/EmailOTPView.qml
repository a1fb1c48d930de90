import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.WebService

// The e-mail code sheet: address, then the 6-digit code.
Item {
    id: root

    required property AuthStore auth
    signal closeRequested()

    implicitWidth: 380
    implicitHeight: 480

    EmailOTPViewModel {
        id: view
        auth: root.auth
        onCloseRequested: root.closeRequested()
    }

    Button {
        id: cancelButton
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 20
        flat: true
        text: Tr.t("btn_cancel", Tr.language)
        palette.buttonText: "#9a9aa5"
        onClicked: root.closeRequested()
    }

    ColumnLayout {
        anchors.top: cancelButton.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        spacing: 24

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            Layout.preferredHeight: 200 * sourceSize.height / Math.max(1, sourceSize.width)
            source: "qrc:/Jukora/WebService/JukoraLogoBig.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        // Step 1: the address.
        ColumnLayout {
            visible: view.step === EmailOTPViewModel.EnterEmail
            Layout.alignment: Qt.AlignHCenter
            spacing: 24

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "\u2709"
                    font.pixelSize: 48
                    color: "#8b5cf6"
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Tr.t("otp_email_title", Tr.language)
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 316
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: Tr.t("otp_email_description", Tr.language)
                    opacity: 0.7
                }
            }

            TextField {
                id: emailField
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 260
                placeholderText: Tr.t("otp_email_placeholder", Tr.language)
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: view.email
                onTextEdited: view.email = text
                onAccepted: view.sendCode()
            }

            Label {
                visible: root.auth.errorMessage !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 316
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: root.auth.errorMessage
                color: "#ef4444"
                font.pixelSize: 11
            }

            Button {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 130
                highlighted: true
                enabled: view.canSend
                text: root.auth.isBusy ? "" : Tr.t("otp_send_code_btn", Tr.language)
                onClicked: view.sendCode()
                // On the highlighted button: in its text's white.
                BusyIndicator {
                    palette.dark: "white"
                    anchors.centerIn: parent
                    height: parent.height * 0.7
                    width: height
                    running: root.auth.isBusy
                    visible: running
                }
            }
        }

        // Step 2: the code.
        ColumnLayout {
            visible: view.step === EmailOTPViewModel.EnterCode
            Layout.alignment: Qt.AlignHCenter
            spacing: 24

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "\u{1F512}"
                    font.pixelSize: 48
                    color: "#8b5cf6"
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: Tr.t("otp_code_title", Tr.language)
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 316
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: view.sentToText
                    opacity: 0.7
                }
            }

            TextField {
                id: codeField
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 150
                horizontalAlignment: Text.AlignHCenter
                placeholderText: "123456"
                inputMethodHints: Qt.ImhDigitsOnly
                font.pixelSize: 28
                font.bold: true
                font.family: "monospace"
                text: view.code
                onTextEdited: {
                    view.code = text
                    // Show the filtered code, also when filtering changed nothing.
                    text = Qt.binding(() => view.code)
                }
                onAccepted: view.verifyCode()
            }

            Label {
                visible: root.auth.errorMessage !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 316
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: root.auth.errorMessage
                color: "#ef4444"
                font.pixelSize: 11
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 14
                Button {
                    text: Tr.t("otp_back_btn", Tr.language)
                    onClicked: view.goBack()
                }
                Button {
                    Layout.preferredWidth: 90
                    highlighted: true
                    enabled: view.canVerify
                    text: root.auth.isBusy ? "" : Tr.t("otp_sign_in_btn", Tr.language)
                    onClicked: view.verifyCode()
                    BusyIndicator {
                        palette.dark: "white"
                        anchors.centerIn: parent
                        height: parent.height * 0.7
                        width: height
                        running: root.auth.isBusy
                        visible: running
                    }
                }
            }

            Button {
                Layout.alignment: Qt.AlignHCenter
                flat: true
                font.pixelSize: 11
                enabled: !root.auth.isBusy
                text: Tr.t("otp_resend_btn", Tr.language)
                onClicked: view.sendCode()
            }
        }
    }
}
