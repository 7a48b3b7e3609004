import QtQuick
import QtQuick.Templates as T
import Quorvel

// A small chip; "selected" fills it with the secondary container colour.
T.Button {
    id: chip
    property bool selected: false
    property color tint: Theme.color.primary
    checkable: false
    implicitHeight: 32
    implicitWidth: label.implicitWidth + 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: click()
    Keys.onEnterPressed: click()

    contentItem: Text {
        id: label
        text: chip.text
        color: chip.selected ? Theme.color.onSecondaryContainer : chip.tint
        font.pixelSize: Theme.type.bodySmall
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    background: Rectangle {
        radius: 8
        color: chip.selected ? Theme.color.secondaryContainer : Qt.alpha(chip.tint, chip.hovered ? 0.16 : 0.10)
        border.width: chip.selected ? 0 : 1
        border.color: Qt.alpha(chip.tint, 0.25)
        FocusRing { shown: chip.visualFocus; ringRadius: parent.radius }
    }
}
