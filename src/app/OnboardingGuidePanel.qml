import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.App
import Jukora.Ui

// The floating card of the guide's current step.
Item {
    id: root
    required property OnboardingGuideManager guide

    // 300 wide beside the sidebar; the main view narrows it where it lies
    // over the sidebar.
    width: 300
    implicitWidth: 300
    implicitHeight: panel.hasStep ? card.implicitHeight : 0

    OnboardingGuidePanelModel {
        id: panel
        guide: root.guide
    }

    // The step content is as tall as the tallest step's at the card's width,
    // so the card keeps one height and its buttons stay under the pointer
    // from step to step. Each step's texts are laid out here, unseen, in the
    // fonts and widths of the card's own.
    readonly property real textWidth: root.width - 28
    readonly property real tallestStep: {
        let tallest = 0
        for (let i = 0; i < measured.count; ++i) {
            const step = measured.itemAt(i)
            if (step)
                tallest = Math.max(tallest, step.needed)
        }
        return tallest
    }
    Item {
        visible: false
        SymbolImage { id: measuredSymbol; symbol: "info.circle"; size: Theme.caption2 }
        Repeater {
            id: measured
            model: panel.allStepTexts
            Item {
                required property var modelData
                readonly property bool hasHint: modelData.hintKey.length > 0
                // Whole pixels, as the card's layout rounds each part up.
                readonly property real needed: Math.ceil(measuredTitle.implicitHeight) + 8 + Math.ceil(measuredBody.implicitHeight)
                    + (hasHint ? 8 + 2 + Math.ceil(Math.max(measuredSymbol.implicitHeight, measuredHint.implicitHeight)) : 0)
                Label {
                    id: measuredTitle
                    textFormat: Text.PlainText
                    width: root.textWidth
                    text: Tr.t(modelData.titleKey, Tr.language)
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    id: measuredBody
                    textFormat: Text.PlainText
                    width: root.textWidth
                    text: Tr.t(modelData.bodyKey, Tr.language)
                    font.pixelSize: 12
                    lineHeight: 1.15
                    wrapMode: Text.Wrap
                }
                Label {
                    id: measuredHint
                    textFormat: Text.PlainText
                    width: root.textWidth - measuredSymbol.implicitWidth - 5
                    text: hasHint ? Tr.t(modelData.hintKey, Tr.language) : ""
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Rectangle {
        anchors.fill: card
        visible: panel.hasStep
        radius: 14
        color: Qt.rgba(0.08, 0.08, 0.16, 1)
        border.width: 1
        border.color: Qt.rgba(0.69, 0.32, 0.87, 0.35)
    }

    ColumnLayout {
        id: card
        visible: panel.hasStep
        width: root.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            SymbolImage { symbol: "line.3.horizontal"; size: Theme.caption; color: Qt.rgba(1, 1, 1, 0.3) }
            Item { Layout.fillWidth: true }
            Label {
                textFormat: Text.PlainText
                text: Tr.t("onboarding_ui_step_counter", Tr.language).arg(panel.stepNumber).arg(panel.stepCount)
                font.pixelSize: Theme.caption2
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }

        ColumnLayout {
            objectName: "guideStepContent"
            Layout.fillWidth: true
            // (The filler below adds one spacing to every step alike.)
            Layout.preferredHeight: Math.max(implicitHeight, root.tallestStep + spacing)
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8
            Label {
                objectName: "guideTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: Tr.t(panel.titleKey, Tr.language)
                font.pixelSize: 15
                font.bold: true
                color: "white"
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: Tr.t(panel.bodyKey, Tr.language)
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.75)
                lineHeight: 1.15
                wrapMode: Text.Wrap
            }
            RowLayout {
                visible: panel.hintKey.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 5
                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    symbol: "info.circle"
                    size: Theme.caption2
                    color: Qt.rgba(0.69, 0.32, 0.87, 0.7)
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: panel.hintKey.length > 0 ? Tr.t(panel.hintKey, Tr.language) : ""
                    font.pixelSize: 11
                    color: Qt.rgba(1, 1, 1, 0.6)
                    wrapMode: Text.Wrap
                }
            }
            // A shorter step's room below its texts.
            Item { Layout.fillHeight: true }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }

        Item {
            id: progressTrack
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            implicitHeight: 3
            Rectangle { anchors.fill: parent; radius: 2; color: Qt.rgba(1, 1, 1, 0.1) }
            Rectangle {
                height: 3
                radius: 2
                width: progressTrack.width * panel.progress
                color: Qt.rgba(0.69, 0.32, 0.87, 0.8)
                Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.bottomMargin: 8
            AbstractButton {
                objectName: "guideSkip"
                opacity: panel.isLastStep ? 0 : 1
                enabled: !panel.isLastStep
                implicitWidth: skipText.implicitWidth
                implicitHeight: skipText.implicitHeight
                contentItem: Label {
                    id: skipText
                    text: Tr.t("onboarding_ui_skip", Tr.language)
                    font.pixelSize: Theme.caption
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
                onClicked: panel.next()
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "guideNextButton"
                implicitWidth: nextText.implicitWidth + 24
                implicitHeight: nextText.implicitHeight + 10
                background: Rectangle { radius: 6; color: Qt.rgba(0.69, 0.32, 0.87, 0.7) }
                contentItem: Label {
                    id: nextText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: Tr.t(panel.nextKey, Tr.language)
                    font.pixelSize: Theme.caption
                    font.weight: Font.DemiBold
                    color: "white"
                }
                onClicked: panel.next()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
        AbstractButton {
            objectName: "guideAbort"
            Layout.fillWidth: true
            implicitHeight: abortText.implicitHeight + 16
            contentItem: Label {
                id: abortText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Tr.t("onboarding_ui_abort", Tr.language)
                font.pixelSize: Theme.caption2
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            onClicked: panel.abort()
        }
    }
}
