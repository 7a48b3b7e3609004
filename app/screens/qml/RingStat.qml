import QtQuick
import Quorvel
import Quorvel.Ui

// A progress ring with the percentage and a caption in its middle.
Item {
    id: ring
    property real value: 0
    property real size: 86
    property string caption
    width: size
    height: size

    RingPainter {
        id: painter
        anchors.fill: parent
        value: ring.value
        track: Qt.alpha(Theme.color.outlineVariant, 0.6)
        color: Theme.color.primary
    }
    Column {
        anchors.centerIn: parent
        spacing: 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: painter.percentText
            color: Theme.color.onSurface
            font.pixelSize: Math.round(ring.size * 0.2)
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: ring.caption
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Math.max(9, Math.round(ring.size * 0.13))
            textFormat: Text.PlainText
        }
    }
}
