import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles

// The form of one profile: basics, logo, social links and tips.
Rectangle {
    id: root
    objectName: "profileEditPanel"

    required property ProfileEditPanelModel panel

    color: Theme.background

    // The platform's named colours the rows use.
    readonly property color pink: "#FF2D55"
    readonly property color cyan: "#32ADE6"
    readonly property color blue: Theme.blue

    component SectionTitle: Label {
        Layout.topMargin: 14
        font.pixelSize: Theme.caption
        font.weight: Font.DemiBold
        color: Theme.secondaryText
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            AbstractButton {
                objectName: "closeEditor"
                implicitWidth: closeGlyph.implicitWidth
                implicitHeight: closeGlyph.implicitHeight
                contentItem: SymbolImage { id: closeGlyph; symbol: "xmark.circle.fill"; size: Theme.title2 }
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("btn_close", Tr.language)
                onClicked: root.panel.cancel()
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "editorTitle"
                textFormat: Text.PlainText
                text: Tr.language, root.panel.titleText
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                spacing: 8
                Spinner { visible: root.panel.isSaving; running: visible; implicitWidth: 24; implicitHeight: 24 }
                RowLayout {
                    objectName: "savedFeedback"
                    visible: root.panel.savedFeedback
                    SymbolImage { symbol: "checkmark.circle.fill"; color: Theme.green }
                    Label { text: Tr.t("settings_saved", Tr.language); color: Theme.green; font.pixelSize: Theme.callout }
                }
                Button {
                    objectName: "saveProfile"
                    visible: !root.panel.savedFeedback
                    highlighted: true
                    text: Tr.language, root.panel.saveButtonText
                    enabled: root.panel.canSave
                    onClicked: root.panel.save()
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroller.availableWidth - 32
                x: 16
                spacing: 8

                SectionTitle { text: Tr.t("profiles_section_basics", Tr.language) }
                TextField {
                    objectName: "profileName"
                    Layout.fillWidth: true
                    placeholderText: Tr.t("profiles_dj_name", Tr.language)
                    text: root.panel.profileName
                    onTextEdited: root.panel.profileName = text
                }
                // The PIN always holds a value (a new profile gets a random one), so
                // its title stands above it rather than as a placeholder.
                Label {
                    objectName: "djPinLabel"
                    Layout.topMargin: 4
                    text: Tr.t("profiles_pin_field", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    TextField {
                        id: pinField
                        objectName: "djPin"
                        Layout.fillWidth: true
                        echoMode: root.panel.pinRevealed ? TextInput.Normal : TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        text: root.panel.djPin
                        onTextEdited: root.panel.djPin = text
                        // Typing replaces the PIN: focus selects all of it. A click's
                        // press places the cursor after the focus arrived, so the
                        // release of that click selects all once more.
                        property bool selectOnRelease: false
                        onActiveFocusChanged: {
                            selectOnRelease = activeFocus
                            if (activeFocus)
                                selectAll()
                        }
                        onReleased: {
                            if (selectOnRelease)
                                selectAll()
                            selectOnRelease = false
                        }
                    }
                    AbstractButton {
                        objectName: "revealPin"
                        implicitWidth: eye.implicitWidth
                        implicitHeight: eye.implicitHeight
                        focusPolicy: Qt.NoFocus
                        contentItem: SymbolImage { id: eye; symbol: root.panel.pinRevealed ? "eye.slash" : "eye" }
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.t(root.panel.pinRevealed ? "qr_pin_hide" : "qr_pin_show", Tr.language)
                        Accessible.name: ToolTip.text
                        onClicked: root.panel.pinRevealed = !root.panel.pinRevealed
                    }
                }
                // The field's name stays when it is filled (the placeholder goes).
                Label {
                    objectName: "websiteLabel"
                    text: Tr.t("profiles_website", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
                TextField {
                    objectName: "website"
                    Layout.fillWidth: true
                    placeholderText: Tr.t("profiles_website", Tr.language)
                    text: root.panel.website
                    onTextEdited: root.panel.website = text
                }
                Label {
                    text: Tr.t("profiles_biography", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
                TextArea {
                    objectName: "bio"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 60
                    wrapMode: TextEdit.Wrap
                    text: root.panel.bio
                    onTextChanged: if (text !== root.panel.bio) root.panel.bio = text
                    background: Rectangle { border.color: Theme.divider; radius: 4; color: "transparent" }
                }

                SectionTitle { text: Tr.t("profiles_section_logo", Tr.language) }
                ImageDropZone {
                    objectName: "logoZone"
                    label: Tr.t("profiles_logo_label", Tr.language)
                    targetWidth: 200
                    targetHeight: 200
                    existingUrl: root.panel.existingLogoUrl
                    onImageDataChanged: root.panel.logoData = imageData
                }

                SectionTitle { text: Tr.t("profiles_section_social", Tr.language) }
                ProfileLinkRow { panel: root.panel; field: "instagram"; titleKey: "profiles_instagram"; symbol: "camera"; symbolColor: root.pink }
                ProfileLinkRow { panel: root.panel; field: "tiktok"; titleKey: "profiles_tiktok"; symbol: "music.note"; symbolColor: root.cyan }
                ProfileLinkRow { panel: root.panel; field: "soundcloud"; titleKey: "profiles_soundcloud"; symbol: "cloud"; symbolColor: Theme.orange }
                ProfileLinkRow { panel: root.panel; field: "youtube"; titleKey: "profiles_youtube"; symbol: "play.rectangle"; symbolColor: Theme.red }
                ProfileLinkRow { panel: root.panel; field: "mixcloud"; titleKey: "profiles_mixcloud"; symbol: "headphones"; symbolColor: root.blue }
                ProfileLinkRow { panel: root.panel; field: "facebook"; titleKey: "profiles_facebook"; symbol: "person.2"; symbolColor: root.blue }
                ProfileLinkRow { panel: root.panel; field: "whatsappGroup"; titleKey: "profiles_whatsapp"; symbol: "message"; symbolColor: Theme.green }

                SectionTitle { text: Tr.t("event_section_tip", Tr.language) }
                ProfileLinkRow { panel: root.panel; field: "tipPaypal"; titleKey: "profiles_tip_paypal"; symbol: "dollarsign.circle"; symbolColor: root.blue }
                ProfileLinkRow { panel: root.panel; field: "tipVenmo"; titleKey: "profiles_tip_venmo"; symbol: "banknote"; symbolColor: root.blue }
                ProfileLinkRow { panel: root.panel; field: "tipCashapp"; titleKey: "profiles_tip_cashapp"; symbol: "dollarsign.square"; symbolColor: Theme.green }
                ProfileLinkRow { panel: root.panel; field: "tipRevolut"; titleKey: "profiles_tip_revolut"; symbol: "arrow.left.arrow.right.circle"; symbolColor: root.blue }
                ProfileLinkRow { panel: root.panel; field: "tipCustomLabel"; titleKey: "profiles_tip_custom_label"; symbol: "link"; symbolColor: Theme.purple }
                ProfileLinkRow { panel: root.panel; field: "tipCustomUrl"; titleKey: "profiles_tip_custom_url"; symbol: "globe"; symbolColor: Theme.purple }
                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    text: Tr.t("profiles_tip_hint", Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
            }
        }

        Label {
            objectName: "editorError"
            visible: root.panel.errorMessage.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            text: root.panel.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.red
        }
    }
}
