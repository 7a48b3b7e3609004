import QtQuick
import Quorvel
import Quorvel.Ui

// A card's small heading: a short bar with round ends, then the label, in one colour.
Row {
    id: tag
    property string label
    property color tint: Theme.color.primary
    spacing: 6
    Rectangle {
        width: 14
        height: 3
        radius: 1.5
        color: tag.tint
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        width: Math.min(implicitWidth, tag.width > 0 ? tag.width - 20 : implicitWidth)
        text: tag.label
        color: tag.tint
        font.pixelSize: 12
        font.weight: Font.ExtraBold
        font.letterSpacing: 1
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
