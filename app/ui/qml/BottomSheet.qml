import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvel

// A modal sheet that rises from the bottom edge with its content.
Popup {
    id: sheet
    default property alias content: holder.data
    property real cornerRadius: 28
    property bool showHandle: true
    parent: T.Overlay.overlay
    modal: true
    dim: true
    width: parent ? Math.min(parent.width, 640) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(holder.implicitHeight + topPadding + bottomPadding, parent ? parent.height * 0.9 : 600)
    padding: 20
    topPadding: 28
    focus: true   // so that Escape reaches it
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.color.surfaceContainerLow
        radius: sheet.cornerRadius
        Rectangle { // the square bottom corners
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: sheet.cornerRadius
            color: parent.color
        }
        Rectangle {
            visible: sheet.showHandle
            width: 32; height: 4; radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            color: Qt.alpha(Theme.color.onSurfaceVariant, 0.4)
        }
    }
    Item {
        id: holder
        implicitHeight: childrenRect.height
        width: parent.width
    }
    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 180; easing.type: Easing.InCubic } }
}
