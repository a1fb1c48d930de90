import QtQuick
import Jukora.Live

// One layout handed a whole object untyped and one handed exactly what it
// reads, typed, but reading a property its type does not have.
Item {
    required property QtObject store
    required property EventSession session
    readonly property bool connecting: store.session.isConnecting
    readonly property bool typedFault: session.isConnectingNow
    readonly property bool typedRight: session.isConnecting
}
