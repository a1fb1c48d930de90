import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media

// The music under the story: drop or pick a file, choose the excerpt's start
// on its waveform.
ColumnLayout {
    id: section
    required property AnimatedStoryGeneratorViewModel designer
    Layout.fillWidth: true
    spacing: 10

    MediaHeading { key: "anim_section_music" }
    Rectangle {
        objectName: "musicDropZone"
        Layout.fillWidth: true
        implicitHeight: Math.max(56, dropLabel.implicitHeight + 16)
        radius: 8
        color: drop.containsDrag ? Qt.rgba(0.49, 0.23, 0.93, 0.08) : Theme.sidebarBackground
        border.color: drop.containsDrag ? Theme.accent : Theme.divider
        Label {
            id: dropLabel
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            // The hint wraps; a long file name is shortened in its middle.
            wrapMode: section.designer.musicName.length > 0 ? Text.NoWrap : Text.Wrap
            elide: section.designer.musicName.length > 0 ? Text.ElideMiddle : Text.ElideNone
            textFormat: Text.PlainText
            text: section.designer.musicName.length > 0 ? section.designer.musicName
                                                         : Tr.t("anim_audio_drop_hint", Tr.language)
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        DropArea {
            id: drop
            anchors.fill: parent
            onDropped: event => {
                if (event.hasUrls && event.urls.length > 0)
                    section.designer.setMusicFile(event.urls[0])
                event.accept()
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                picker.currentFolder = FilePickers.startFolder("storyMusic")
                picker.open()
            }
        }
    }
    RowLayout {
        visible: section.designer.musicName.length > 0
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        Button {
            text: Tr.t("anim_audio_remove", Tr.language)
            onClicked: section.designer.removeMusic()
        }
    }
    ColumnLayout {
        visible: section.designer.musicTrackDuration > 0
        Layout.fillWidth: true
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Label {
                text: Tr.t("anim_audio_section_select", Tr.language)
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "previewButton"
                flat: true
                ToolTip.visible: hovered
                ToolTip.text: section.designer.isPlayingPreview ? Tr.t("anim_audio_preview_stop", Tr.language) : Tr.t("anim_audio_preview_hint", Tr.language)
                contentItem: SymbolImage {
                    symbol: section.designer.isPlayingPreview ? "stop.circle.fill" : "play.circle"
                    color: section.designer.isPlayingPreview ? Theme.red : Theme.accent
                    size: Theme.title2
                }
                onClicked: section.designer.togglePreview()
            }
        }
        Rectangle {
            id: scrubber
            objectName: "waveformScrubber"
            Layout.fillWidth: true
            implicitHeight: 48
            radius: 4
            color: Theme.sidebarBackground
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.15)
            Row {
                anchors.fill: parent
                Repeater {
                    model: section.designer.waveformSamples
                    Item {
                        required property real modelData
                        required property int index
                        width: scrubber.width / Math.max(1, section.designer.waveformSamples.length)
                        height: scrubber.height
                        Rectangle {
                            readonly property real t: section.designer.musicTrackDuration * index
                                                      / Math.max(1, section.designer.waveformSamples.length)
                            readonly property bool inside: t >= section.designer.musicStartTime
                                                           && t < section.designer.musicStartTime + section.designer.config.duration
                            anchors.centerIn: parent
                            width: Math.max(parent.width * 0.8, 1)
                            height: parent.height * modelData * 0.86
                            color: inside ? Qt.rgba(0.49, 0.23, 0.93, 0.85) : Qt.rgba(0.5, 0.5, 0.5, 0.28)
                        }
                    }
                }
            }
            // The excerpt's window; the bindings name the values it follows.
            Rectangle {
                x: (section.designer.musicStartTime, section.designer.config.duration,
                    section.designer.scrubberWindowOffset(scrubber.width))
                width: (section.designer.musicTrackDuration, section.designer.config.duration,
                        section.designer.scrubberWindowWidth(scrubber.width))
                height: parent.height
                radius: 4
                color: Qt.rgba(0.49, 0.23, 0.93, 0.08)
                border.width: 2
                border.color: Theme.accent
            }
            MouseArea {
                anchors.fill: parent
                onPressed: mouse => section.designer.scrubTo(mouse.x, scrubber.width)
                onPositionChanged: mouse => section.designer.scrubTo(mouse.x, scrubber.width)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: section.designer.musicStartText; font.pixelSize: Theme.caption2; color: Theme.secondaryText }
            Item { Layout.fillWidth: true }
            Label { textFormat: Text.PlainText; text: section.designer.musicEndText; font.pixelSize: Theme.caption2; color: Theme.secondaryText }
        }
    }
    Label {
        Layout.fillWidth: true
        text: Tr.t("anim_audio_copyright", Tr.language)
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption2
        color: Theme.tertiaryText
    }

    FileDialog {
        id: picker
        nameFilters: ["Audio (*.mp3 *.m4a *.aac *.wav *.aiff *.flac *.MP3 *.M4A *.AAC *.WAV *.AIFF *.FLAC)"]
        onAccepted: {
            FilePickers.remember("storyMusic", selectedFile)
            section.designer.setMusicFile(selectedFile)
        }
    }
}
