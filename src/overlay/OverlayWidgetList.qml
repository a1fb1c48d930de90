import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Overlay

// The widget sections: now playing with its votes, request confirmed,
// broadcast, ad, guest count and sponsor.
ColumnLayout {
    id: root
    required property OverlayViewModel view
    spacing: 0

    component Divider: Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

    OverlayWidgetSection {
        view: root.view
        switchKey: "showNowPlaying"; emojiKey: "nowPlayingEmoji"
        title: Tr.t("overlay_widget_now_playing", Tr.language)
        positionKey: "nowPlayingPosition"; durationKey: "nowPlayingDuration"; scaleKey: "nowPlayingScale"
        ColumnLayout {
            opacity: root.view.config.showNowPlaying ? 1 : 0.5
            RowLayout {
                Item { Layout.preferredWidth: 24 }
                Switch {
                    objectName: "showNowPlayingVotesSwitch"
                    text: Tr.t("overlay_show_np_votes", Tr.language)
                    enabled: root.view.config.showNowPlaying
                    checked: root.view.config.showNowPlayingVotes
                    onToggled: root.view.set("showNowPlayingVotes", checked)
                }
            }
            RowLayout {
                visible: root.view.config.showNowPlayingVotes
                Item { Layout.preferredWidth: 24 }
                Text { text: Tr.t("overlay_np_vote_style", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                Repeater {
                    model: [["bar", "overlay_np_vote_bar"], ["counter", "overlay_np_vote_counter"]]
                    RadioButton {
                        required property var modelData
                        enabled: root.view.config.showNowPlaying
                        text: Tr.t(modelData[1], Tr.language)
                        font.pixelSize: Theme.caption
                        checked: root.view.config.nowPlayingVoteStyle === modelData[0]
                        onClicked: root.view.set("nowPlayingVoteStyle", modelData[0])
                    }
                }
            }
            Text {
                visible: root.view.config.showNowPlayingVotes
                Layout.leftMargin: 24
                text: Tr.t("overlay_np_vote_hint", Tr.language); font.pixelSize: Theme.caption2; color: Theme.secondaryText
            }
        }
    }
    Divider {}
    OverlayWidgetSection {
        view: root.view
        switchKey: "showRequestAccepted"; emojiKey: "requestEmoji"
        title: Tr.t("overlay_widget_request_confirmed", Tr.language)
        positionKey: "requestPosition"; durationKey: "requestDuration"; scaleKey: "requestScale"
    }
    Divider {}
    OverlayWidgetSection {
        view: root.view
        switchKey: "showBroadcast"; emojiKey: "broadcastEmoji"
        title: Tr.t("overlay_widget_broadcast", Tr.language)
        positionKey: "broadcastPosition"; durationKey: "broadcastDuration"; scaleKey: "broadcastScale"
    }
    Divider {}
    OverlayWidgetSection {
        id: adSection
        view: root.view
        switchKey: "showAdWidget"; fixedEmoji: "\u{1F4E3}"
        title: Tr.t("overlay_widget_ad", Tr.language)
        positionKey: "adWidgetPosition"; durationKey: "adWidgetDuration"; durationFrom: 3
        RowLayout {
            Item { Layout.preferredWidth: 24 }
            Switch {
                text: Tr.t("overlay_ad_original_design", Tr.language)
                font.pixelSize: Theme.caption
                enabled: adSection.on
                checked: root.view.config.adWidgetUseOriginalDesign
                onToggled: root.view.set("adWidgetUseOriginalDesign", checked)
            }
        }
        RowLayout {
            Item { Layout.preferredWidth: 24 }
            SymbolButton {
                symbol: "eye"
                text: Tr.t("overlay_preview_test", Tr.language)
                font.pixelSize: Theme.caption
                enabled: adSection.on && root.view.hasOverlayAds
                onClicked: root.view.sendTestAd()
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: Tr.t(root.view.hasOverlayAds ? "overlay_ad_trigger_hint" : "overlay_no_ad_configured", Tr.language)
                font.pixelSize: Theme.caption2; color: Theme.secondaryText
            }
        }
    }
    Divider {}
    OverlayWidgetSection {
        view: root.view
        switchKey: "showGuestCount"; fixedEmoji: "\u{1F465}"
        title: Tr.t("overlay_widget_guest_count", Tr.language)
        positionKey: "guestCountPosition"; scaleKey: "guestCountScale"
    }
    Divider {}
    OverlayWidgetSection {
        id: sponsor
        view: root.view
        switchKey: "showSponsor"; fixedEmoji: "\u{1F3F7}\u{FE0F}"
        title: Tr.t("overlay_widget_sponsor", Tr.language)
        positionKey: on ? "sponsorPosition" : ""
        scaleKey: on ? "sponsorScale" : ""
        sizeFirst: false
        RowLayout {
            visible: sponsor.on
            Item { Layout.preferredWidth: 24 }
            Repeater {
                model: ["Text", "Logo"]
                RadioButton {
                    required property string modelData
                    text: Tr.t(modelData === "Text" ? "overlay_sponsor_mode_text" : "overlay_sponsor_mode_logo", Tr.language)
                    font.pixelSize: Theme.caption
                    checked: root.view.config.sponsorMode === modelData
                    onClicked: root.view.set("sponsorMode", modelData)
                }
            }
        }
        ColumnLayout {
            visible: sponsor.on && root.view.config.sponsorMode === "Text"
            Layout.leftMargin: 24
            RowLayout {
                Text { text: Tr.t("overlay_sponsor_prefix", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                OverlayChoice {
                    Layout.fillWidth: true
                    keys: OverlayChoices.prefixKeys
                    values: OverlayChoices.prefixValues
                    current: root.view.config.sponsorPrefix
                    onChosen: (value) => root.view.set("sponsorPrefix", value)
                }
            }
            TextField {
                objectName: "sponsorNameField"
                Layout.fillWidth: true
                font.pixelSize: Theme.caption
                placeholderText: Tr.t("overlay_sponsor_name_placeholder", Tr.language)
                text: root.view.config.sponsorName
                onTextEdited: root.view.set("sponsorName", text)
            }
            RowLayout {
                Text { text: Tr.t("overlay_sponsor_text_color", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                OverlayColorWell { view: root.view; key: "sponsorTextColor" }
                Text { text: Tr.t("overlay_size_label", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                Text {
                    Layout.preferredWidth: 30; horizontalAlignment: Text.AlignRight
                    textFormat: Text.PlainText
                    text: Math.trunc(root.view.config.sponsorTextSize) + "px"; font.pixelSize: Theme.caption; font.family: "monospace"; color: Theme.primaryText
                }
                SpinBox {
                    from: 8; to: 72; stepSize: 1
                    value: Math.trunc(root.view.config.sponsorTextSize)
                    onValueModified: root.view.set("sponsorTextSize", value)
                }
            }
        }
        ColumnLayout {
            visible: sponsor.on && root.view.config.sponsorMode === "Logo"
            Layout.leftMargin: 24
            Layout.fillWidth: true
            spacing: 6
            Rectangle {
                id: dropZone
                objectName: "logoDropZone"
                Layout.fillWidth: true
                implicitHeight: Math.max(72, logoColumn.implicitHeight + 16)
                radius: 8
                color: drop.containsDrag ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : "transparent"
                border.width: 2
                border.color: drop.containsDrag ? Theme.accent : Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.4)
                Column {
                    id: logoColumn
                    anchors.centerIn: parent
                    spacing: 4
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: source != ""
                        source: root.view.logoPreviewURL
                        height: 52; fillMode: Image.PreserveAspectFit
                        sourceSize.height: 104
                    }
                    SymbolImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: root.view.logoPreviewURL.length === 0
                        symbol: "photo.badge.arrow.down"; size: Theme.title2
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: root.view.logoPreviewURL.length === 0
                        text: Tr.t("overlay_logo_drop_hint", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText
                    }
                }
                DropArea {
                    id: drop
                    anchors.fill: parent
                    onDropped: (event) => {
                        if (event.hasUrls && event.urls.length > 0) {
                            root.view.setLogoFromFile(event.urls[0])
                            event.accept()
                        }
                    }
                }
            }
            Text {
                objectName: "logoHint"
                visible: root.view.logoHint.length > 0
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: root.view.logoHint; font.pixelSize: Theme.caption; color: Theme.red
            }
            Button {
                visible: root.view.logoShown
                Layout.alignment: Qt.AlignHCenter
                text: Tr.t("overlay_logo_remove", Tr.language)
                font.pixelSize: Theme.caption2
                palette.buttonText: Theme.red
                onClicked: root.view.set("sponsorLogoURL", "")
            }
        }
    }
}
