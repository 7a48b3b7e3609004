import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The application root: one navigation stack under the theme, and the
// transient messages above everything.
Rectangle {
    id: root
    color: Theme.pageBackground

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Qt.resolvedUrl("SeasonListPage.qml")
        onDepthChanged: Navigator.setDepth(depth)
        Component.onCompleted: Navigator.setDepth(depth)
    }
    Connections {
        target: Navigator
        function onPushRequested(page, args) { stack.push(Qt.resolvedUrl(page + ".qml"), args) }
        function onReplaceRequested(page, args) { stack.replace(Qt.resolvedUrl(page + ".qml"), args) }
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
    }
    Keys.onBackPressed: Navigator.pop()
    Shortcut { sequences: [StandardKey.Back, "Alt+Left"]; onActivated: Navigator.pop() }

    TransientMessageHost {}
}
