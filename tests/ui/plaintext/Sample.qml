import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Every text that the plain-text check must name carries "flagged" at the end
// of the line where its text (or title) begins; every other text must pass.
ColumnLayout {
    id: root
    property string guestName
    property var request

    Text { text: "Literal" }
    Text { text: Tr.t("requests_title", Tr.language) }
    Label { text: view.text("Umbenennen") }
    Text { text: root.guestName } // flagged
    Text { text: root.guestName; textFormat: Text.PlainText }
    Text { color: "red"; text: root.request.title; font.bold: true } // flagged
    Label {
        Layout.fillWidth: true
        text: Tr.t("requests_bpm_mark", Tr.language).arg(root.request.bpm) // flagged
        elide: Text.ElideRight
    }
    Label {
        text: root.request.title
        textFormat: Label.PlainText
    }
    Text {
        text: root.request // flagged
              ? root.request.artist
              : ""
    }
    Text {
        text: { // flagged
            if (!root.request)
                return ""
            return root.request.guestName
        }
    }
    RowLayout {
        Repeater {
            model: 3
            delegate: Text { text: modelData } // flagged
        }
    }
    Text {
        // text: root.guestName (a comment, not a binding)
        text: "Fixed"
    }
    Dialog {
        title: root.guestName // flagged
    }
    Dialog {
        title: Tr.t("dialog_title", Tr.language)
    }
    Dialog {
        title: root.guestName
        header: Label { text: root.guestName; textFormat: Text.PlainText }
    }
    Button {
        onClicked: { var t = Qt.createQmlObject("Text { text: x }", root) }
    }
}
