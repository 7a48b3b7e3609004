import QtQuick
import Quorvel

// A pill-shaped label: small bold text in a colour on a faint tint of it.
Rectangle {
    id: chip
    property string text
    property color tint: Theme.color.primary
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: Qt.alpha(tint, 0.12)
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.tint
        font.pixelSize: Theme.type.label
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }
}
