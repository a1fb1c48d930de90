// Lines ending in "// flagged" hold a text the check must name; no other line may be named.
import QtQuick
import QtQuick.Controls

Item {
    property string subtitleText: "Noch nichts da" // flagged
    property string titleKey: "Nicht gezeigt"
    Label { text: "Offen" } // flagged
    Label { text: Tr.t("btn_cancel", Tr.language) }
    Label { text: view.text("Abbrechen") }
    Label { text: view.ready ? Tr.t("btn_cancel", Tr.language) : "Lädt…" } // flagged
    Label { text: count + " Playlists" } // flagged
    Label { text: Tr.t("btn_cancel", Tr.language).arg("Gast") } // flagged
    Label { text: "Abbrechen" } // flagged
    Label { text: Math.round(size) + "px" }
    Label { text: percent + " %" }
    Label { text: "1920 × 1080" }
    Label { text: "\u{1F512}" }
    Label { text: "https://open.spotify.com/playlist/..." }
    Label { text: "rekordbox · Serato · VirtualDJ" }
    Label { text: "Jukora/" + name }
    Label { text: kind === "serato" ? Symbols.glyph("music.note") : "" }
    Label { text: ({ "Prüfen": 1 })[status] }
    Label { text: Symbols.glyph("trash"); font.family: Symbols.fontFamily }
    Label { palette.buttonText: "white"; text: "" }
    TextField {
        placeholderText: "Search…" // flagged
        ToolTip.text: "Hilfe" // flagged
        Accessible.name: "Suchfeld" // flagged
    }
    Label {
        text: {
            switch (mode) {
            case "idle": return ""
            default: return "Fertig" // flagged
            }
        }
    }
    Button {
        heading: "stats_per_event"
        label: SymbolLabel { symbol: "trophy.fill" }
        text: busy
            ? "Speichert…" // flagged
            : Tr.t("settings_save", Tr.language)
    }
    Repeater {
        model: ["Gold", "Silber"] // flagged
        Button { required property string modelData; text: modelData }
    }
    Repeater {
        model: ["gold", "silver"]
        Button { required property string modelData; text: Tr.t("wreath_" + modelData, Tr.language) }
    }
    ListView {
        model: [{ label: "Alle" }, { label: "btn_cancel", value: 1 }] // flagged
    }
    // text: "A comment is not shown"
}
