import QtQuick
import QtQuick.Layouts
import Quorvel

// A row that opens to show its content; collapsed at first.
ColumnLayout {
    id: row
    property string title
    property color titleColor: Theme.color.onSurface
    property real titleSize: Theme.type.body
    property bool expanded: false
    default property alias content: body.data
    spacing: 0

    Item {
        id: headerBox
        Layout.fillWidth: true
        implicitHeight: Math.max(44, header.implicitHeight + 16)
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        Accessible.description: row.expanded ? "已展開" : "已收起"
        Accessible.onPressAction: row.expanded = !row.expanded
        Keys.onReturnPressed: row.expanded = !row.expanded
        Keys.onEnterPressed: row.expanded = !row.expanded
        Keys.onSpacePressed: row.expanded = !row.expanded
        FocusRing { shown: headerBox.activeFocus }
        RowLayout {
            id: header
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                text: row.title
                color: row.titleColor
                font.pixelSize: row.titleSize
                font.weight: Font.ExtraBold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                text: row.expanded ? "⌃" : "⌄"
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.glyph
            }
        }
        TapHandler { onTapped: row.expanded = !row.expanded }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
    ColumnLayout {
        id: body
        Layout.fillWidth: true
        visible: row.expanded
        spacing: 8
    }
}
