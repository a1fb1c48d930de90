import QtQuick

// Handed an object untyped: every folder's layouts are checked.
Item {
    required property QtObject handed
}
