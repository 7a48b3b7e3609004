import QtQuick
import Quorvel

// Shows the current transient message at the bottom of the window.
Rectangle {
    id: host
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: Messages.showing ? 24 : -height
    width: Math.min(parent.width - 32, label.implicitWidth + 48)
    height: label.implicitHeight + 28
    radius: 8
    color: Theme.color.inverseSurface
    opacity: Messages.showing ? 1 : 0
    z: 1000
    Behavior on anchors.bottomMargin { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, host.parent ? host.parent.width - 80 : implicitWidth)
        text: Messages.text
        color: Theme.color.inverseOnSurface
        font.pixelSize: Theme.type.body
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    TapHandler { onTapped: Messages.dismiss() }
}
