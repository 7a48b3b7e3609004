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
        initialItem: HomePage {}
        onDepthChanged: Navigator.setDepth(depth)
        Component.onCompleted: Navigator.setDepth(depth)
    }
    // Pages reachable through the Navigator, by name. Each screen adds its entry.
    readonly property var pages: ({
        "SeasonPage": seasonPage,
        "LessonPage": lessonPage
    })
    Component { id: seasonPage; SeasonPage {} }
    // The lesson screen's own page replaces this plain one when it lands.
    Component { id: lessonPage; LessonTitlePage {} }

    Connections {
        target: Navigator
        function onPushRequested(page, args) {
            if (root.pages[page]) stack.push(root.pages[page], args)
            else console.warn("no page named", page)
        }
        function onReplaceRequested(page, args) {
            if (root.pages[page]) stack.replace(root.pages[page], args)
            else console.warn("no page named", page)
        }
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
    }
    Keys.onBackPressed: Navigator.pop()
    Shortcut { sequences: [StandardKey.Back, "Alt+Left"]; onActivated: Navigator.pop() }

    TransientMessageHost {}
}
