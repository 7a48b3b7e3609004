import QtQuick
import Quorvel

// Shows the current transient message at the bottom of the window, with its
// action button when it has one.
Rectangle {
    id: host
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: Messages.showing ? 24 : -height
    width: Math.min(parent.width - 32, label.implicitWidth + actionButton.width + 48)
    height: Math.max(label.implicitHeight, actionButton.height) + 28
    radius: 8
    color: Theme.color.inverseSurface
    opacity: Messages.showing ? 1 : 0
    z: 1000
    Behavior on anchors.bottomMargin { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 180 } }

    TapHandler { onTapped: Messages.dismiss() }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        x: 24
        width: Math.min(implicitWidth, (host.parent ? host.parent.width - 80 : implicitWidth) - actionButton.width)
        text: Messages.text
        color: Theme.color.inverseOnSurface
        font.pixelSize: Theme.type.body
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    QvButton {
        id: actionButton
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: Messages.actionText.length > 0
        width: visible ? implicitWidth : 0
        kind: "text"
        accent: Theme.color.inversePrimary
        text: Messages.actionText
        onClicked: Messages.act()
    }
}
