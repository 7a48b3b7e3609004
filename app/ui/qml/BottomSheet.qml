import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvel

// A modal sheet that rises from the bottom edge with its content. Content
// taller than the window scrolls; opening it focuses its first field or
// control; Escape or a tap outside closes it. It opens as often as asked.
Popup {
    id: sheet
    default property alias content: holder.data
    property real cornerRadius: 28
    property bool showHandle: true
    // How far the sheet has risen: 0 hidden below the edge, 1 in place. The
    // transitions animate this rather than y, so the position stays bound to
    // the window and the next opening rises again.
    property real risen: 0
    parent: T.Overlay.overlay
    modal: true
    dim: true
    width: parent ? Math.min(parent.width, 640) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height * risen : 0
    height: Math.min(holder.implicitHeight + topPadding + bottomPadding, parent ? parent.height * 0.9 : 600)
    padding: 20
    topPadding: 28
    focus: true   // so that Escape reaches it
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: holder.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)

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
    contentItem: Flickable {
        id: scroller
        clip: true
        contentWidth: width
        contentHeight: holder.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Item {
            id: holder
            implicitHeight: childrenRect.height
            width: scroller.width
        }
    }
    enter: Transition { NumberAnimation { property: "risen"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "risen"; from: 1; to: 0; duration: 180; easing.type: Easing.InCubic } }
}
