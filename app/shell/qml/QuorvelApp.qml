import QtQuick
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui
import Quorvel.Course

// The application root: one navigation stack under the theme, and the
// transient messages above everything. Pages come from the route table
// (Navigator): a route names its page and carries the page's arguments.
Rectangle {
    id: root
    color: Theme.pageBackground

    StackView {
        id: stack
        anchors.fill: parent
        focus: true
        initialItem: HomePage {}
        onDepthChanged: Navigator.setDepth(depth)
        Component.onCompleted: Navigator.setDepth(depth)
        // Escape, Alt+Left and the Back key go back a page; an open sheet or
        // dialog takes Escape first and closes.
        Keys.onEscapePressed: Navigator.pop()
        Keys.onBackPressed: Navigator.pop()
        Keys.onPressed: (event) => { if (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier) { Navigator.pop(); event.accepted = true } }
    }

    Connections {
        target: Navigator
        function onPushRequested(route, page, args) { stack.push(page, args) }
        function onReplaceRequested(route, page, args) { stack.replace(page, args) }
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
    }
    // The course search, from every page.
    Shortcut { sequence: StandardKey.Find; onActivated: CourseNavigation.openSearch() }

    TransientMessageHost {}
}
