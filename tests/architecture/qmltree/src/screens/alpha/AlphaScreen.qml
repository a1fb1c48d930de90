import QtQuick
import Jukora.Live

// A screen handed an object untyped, the store (whose type only the shell
// imports), a property of a misspelt type, and a typed property bound to
// another object than its type.
Item {
    id: root
    required property EventSession session
    required property QtObject handed
    required property AppStore store
    property EvntSession misspelt
    Item {
        property RequestDesk desk: root.session
    }
    Item {
        property EventSession same: root.session
    }
}
