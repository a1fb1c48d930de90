import QtQuick
import QtQuick.Controls.Basic.impl
import Jukora.Live

// One layout handed a whole object untyped, one handed exactly what it reads,
// typed, but reading a property its type lacks, and a property whose type is
// not known; a property of Qt's own type that Qt's descriptions leave untyped
// is no hand-over (also after a child of ours, and past braces in a text,
// one with escaped quotes too, or a comment).
Item {
    required property QtObject store
    required property EventSession session
    readonly property bool connecting: store.session.isConnecting
    readonly property bool typedFault: session.isConnectingNow
    readonly property bool typedRight: session.isConnecting
    BusyIndicatorImpl {
        Part { objectName: "a \"Part {\" in quotes" }
        pen: "red"
    }
    component Part: Item { property UnknownKind kind }
    Part {
        readonly property string closing: "}" // }
        kind: null
    }
}
