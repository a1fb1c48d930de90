import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.App
import Jukora.Ui

// Below the sidebar's list while the guide runs: step counter, back, next and
// the switch of the guide's panel.
Rectangle {
    id: root
    objectName: "guideMiniBadge"
    required property OnboardingGuideManager guide

    color: Theme.barMaterial
    implicitHeight: row.implicitHeight + 16

    GuideMiniBadgeModel {
        id: badge
        guide: root.guide
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.divider
    }

    RowLayout {
        id: row
        anchors { fill: parent; leftMargin: 12; rightMargin: 12; topMargin: 8; bottomMargin: 8 }
        spacing: 8

        Rectangle { width: 7; height: 7; radius: 3.5; color: Qt.rgba(0.69, 0.32, 0.87, 0.6) }
        Label {
            textFormat: Text.PlainText
            text: Tr.t("onboarding_ui_step_counter", Tr.language).arg(badge.stepNumber).arg(badge.stepCount)
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            objectName: "guideBack"
            enabled: badge.canGoBack
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("onboarding_ui_back", Tr.language)
            opacity: enabled ? 1 : 0.35
            implicitWidth: 18
            implicitHeight: 18
            contentItem: SymbolImage { symbol: "chevron.left"; size: Theme.caption2; color: Theme.secondaryText }
            onClicked: badge.back()
        }
        AbstractButton {
            objectName: "guideNext"
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("onboarding_ui_next", Tr.language)
            implicitWidth: 18
            implicitHeight: 18
            contentItem: SymbolImage { symbol: "chevron.right"; size: Theme.caption2; color: Theme.link }
            onClicked: badge.next()
        }
        AbstractButton {
            objectName: "guidePanelToggle"
            implicitWidth: 18
            implicitHeight: 18
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: Tr.t(badge.panelTooltipKey, Tr.language)
            contentItem: SymbolImage {
                symbol: badge.panelSymbol
                size: Theme.caption2
                color: badge.isPanelVisible ? Theme.purple : Theme.secondaryText
            }
            onClicked: badge.togglePanel()
        }
    }
}
