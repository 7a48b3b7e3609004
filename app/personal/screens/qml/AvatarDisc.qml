import QtQuick
import Quorvel
import Quorvel.Ui

// An avatar: a white icon on a coloured disc, ringed when it is the current one.
Rectangle {
    id: disc
    property real discRadius: 40
    property color discColor
    property string iconName
    property bool ringed: false
    width: 2 * discRadius
    height: width
    radius: discRadius
    color: discColor
    QvIcon {
        anchors.centerIn: parent
        width: disc.discRadius * 1.1
        height: width
        name: disc.iconName
        color: "white"
    }
    Rectangle {
        visible: disc.ringed
        anchors.fill: parent
        anchors.margins: -4
        radius: width / 2
        color: "transparent"
        border.width: 3
        border.color: Theme.color.primary
    }
}
