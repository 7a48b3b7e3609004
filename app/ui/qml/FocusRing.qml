import QtQuick
import Quorvel

// The visible mark of keyboard focus: an outline just outside the control.
// Place it inside the control and bind `shown` to its visual focus.
Rectangle {
    property bool shown: false
    property real ringRadius: 8
    anchors.fill: parent
    anchors.margins: -3
    radius: ringRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: shown
    z: 100
}
