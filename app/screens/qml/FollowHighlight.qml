import QtQuick
import Quorvel
import Quorvel.Ui

// Laid over the card of the section being read: a faint fill with an
// outline, a bar along the left edge and, along the foot, how far into the
// current chunk the voice is. It lets every tap through.
Item {
    id: mark
    property color accent
    property real fraction: 0

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.alpha(mark.accent, 0.07)
        border.width: 1.5
        border.color: Qt.alpha(mark.accent, 0.55)
    }
    Rectangle {
        x: 0
        y: 10
        width: 3
        height: Math.max(0, parent.height - 20)
        radius: 2
        color: mark.accent
    }
    Rectangle {
        id: track
        objectName: "followProgressTrack"
        x: 14
        y: parent.height - 6
        width: Math.max(0, parent.width - 28)
        height: 2
        radius: 1
        color: Qt.alpha(mark.accent, 0.14)
        Rectangle {
            objectName: "followProgress"
            width: track.width * Math.max(0, Math.min(1, mark.fraction))
            height: parent.height
            radius: 1
            color: mark.accent
        }
    }
}
