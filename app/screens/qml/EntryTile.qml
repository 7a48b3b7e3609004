import QtQuick
import Quorvel
import Quorvel.Ui

// A square-ish entry on the home screen's row: an icon over a label. Reached
// by Tab, activated by a tap, Enter or Space.
Rectangle {
    id: tile
    required property string iconName
    required property string label
    signal activated()

    implicitHeight: 76
    radius: 12
    color: Theme.cardFill
    border.width: 1
    border.color: Qt.alpha(Theme.color.outlineVariant, 0.4)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    Column {
        anchors.centerIn: parent
        spacing: 6
        QvIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            name: tile.iconName
            color: Theme.color.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.label
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.label
            font.weight: Font.DemiBold
        }
    }
    TapHandler { onTapped: tile.activated() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    FocusRing { shown: tile.activeFocus; ringRadius: tile.radius }
}
