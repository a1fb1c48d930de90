import QtQuick
import QtQuick.Layouts
import Jukora.Ui
import Jukora.ExampleScreen

// The layout of the screen: only lays out and binds to its view class.
ColumnLayout {
    readonly property ExampleScreenViewModel model: view
    width: 320
    spacing: 8

    ExampleScreenViewModel {
        id: view
    }

    RowLayout {
        SymbolImage { symbol: "gear" }
        Text { text: "Einstellungen"; color: Theme.primaryText; font.pixelSize: Theme.body }
    }
    EmojiField {
        objectName: "emojiField"
        emoji: view.emoji
        onChangeReported: view.emoji = emoji
    }
    GuestPresenceView { }
    ImageDropZone { label: "Banner"; targetWidth: 1200; targetHeight: 400 }
}
