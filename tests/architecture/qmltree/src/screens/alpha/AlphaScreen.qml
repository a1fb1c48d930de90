import QtQuick
import Jukora.Live

// A screen handed an object untyped, the store (whose type only the shell imports), a property
// of a misspelt type (also declared and bound on one line), and typed properties bound to another
// object than their type: ours to ours, ours to Qt's, Qt's to ours.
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
    Item {
        property Item holder: root.session
        property EventSession fromQt: root
        property EvntKind declaredAndBound; declaredAndBound: null
    }
}
