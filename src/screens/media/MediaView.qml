import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Live
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles
import Jukora.Screens.Media

// The marketing hub: a tab bar over the four generators. Each tab's screen is
// made when the tab is first shown and kept while the hub lives, so a designer
// keeps its choices and a running export goes on while another tab shows; the
// designs and a picture waiting to be saved outlive the hub (DesignerDrafts).
Rectangle {
    id: root
    objectName: "mediaView"

    required property SettingsStore settings
    // The DJ's saved events (the application's EventRoster).
    required property EventRoster roster
    required property EventSession session
    // The profile calls (ProfilesCalls) and the share offers (SharingService)
    // the application built, for the QR and social picture tabs.
    required property ProfilesCalls profilesCalls
    required property SharingService sharing
    // The story exports (StoryExports) the application built; they outlive the screen.
    required property StoryExports storyExports
    // The picture designers' drafts (DesignerDrafts) the application built; they outlive the screen.
    required property DesignerDrafts designerDrafts
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    readonly property MediaViewModel model: view
    readonly property Item screen: tabScreens.currentIndex === 1 ? posterLoader.item
                                   : tabScreens.currentIndex === 2 ? socialLoader.item
                                   : tabScreens.currentIndex === 3 ? storyLoader.item : qrLoader.item

    color: Theme.background

    MediaViewModel {
        id: view
        exports: root.storyExports
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bar.implicitHeight + 20
            color: Theme.barMaterial
            RowLayout {
                id: bar
                objectName: "mediaTabBar"
                anchors.centerIn: parent
                width: Math.min(580, parent.width - 40)
                spacing: 0
                Repeater {
                    model: view.tabs
                    Button {
                        required property var modelData
                        objectName: "mediaTab"
                        // The bar's width is shared equally, whatever each title's length.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        checkable: true
                        checked: view.selectedTab === modelData.value
                        flat: !checked
                        // A light tint of the accent, so the chosen tab's text keeps its contrast in both appearances.
                        background: Rectangle {
                            radius: 6
                            color: parent.checked ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                                                  : parent.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
                        }
                        contentItem: RowLayout {
                            spacing: 6
                            Item { Layout.fillWidth: true }
                            SymbolImage {
                                symbol: modelData.symbol
                                color: checked ? Theme.accent : Theme.secondaryText
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: Tr.t(modelData.titleKey, Tr.language)
                                font.pixelSize: Theme.callout
                                elide: Text.ElideRight
                                color: checked ? Theme.primaryText : Theme.secondaryText
                            }
                            Item { Layout.fillWidth: true }
                        }
                        onClicked: view.selectedTab = modelData.value
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        StackLayout {
            id: tabScreens
            objectName: "mediaTabScreen"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: {
                switch (view.selectedTab) {
                case "QR Drucken":
                    return 1
                case "Social Media":
                    return 2
                case "Animiert":
                    return 3
                default:
                    return 0
                }
            }
            // Each tab's screen is made at its first showing, then kept.
            function showCurrent() { [qrLoader, posterLoader, socialLoader, storyLoader][currentIndex].active = true }
            onCurrentIndexChanged: showCurrent()
            Component.onCompleted: showCurrent()
            Loader { id: qrLoader; objectName: "qrTabScreen"; sourceComponent: qrTab; active: false }
            Loader { id: posterLoader; objectName: "posterTabScreen"; sourceComponent: posterTab; active: false }
            Loader { id: socialLoader; objectName: "socialTabScreen"; sourceComponent: socialTab; active: false }
            Loader { id: storyLoader; objectName: "storyTabScreen"; sourceComponent: storyTab; active: false }
        }
    }

    Component {
        id: qrTab
        QRView {
            settings: root.settings
            session: root.session
            profilesCalls: root.profilesCalls
            sharedSaveDialog: root.sharedSaveDialog
        }
    }
    Component {
        id: posterTab
        QRPrintDesignerView {
            settings: root.settings
            roster: root.roster
            session: root.session
            sharedSaveDialog: root.sharedSaveDialog
            designerDrafts: root.designerDrafts
            isEmbedded: true
        }
    }
    Component {
        id: socialTab
        SocialMediaGeneratorView {
            settings: root.settings
            roster: root.roster
            session: root.session
            sharing: root.sharing
            sharedSaveDialog: root.sharedSaveDialog
            designerDrafts: root.designerDrafts
            isEmbedded: true
        }
    }
    Component {
        id: storyTab
        AnimatedStoryGeneratorView {
            settings: root.settings
            roster: root.roster
            session: root.session
            storyExports: root.storyExports
            sharedSaveDialog: root.sharedSaveDialog
            isEmbedded: true
        }
    }
}
