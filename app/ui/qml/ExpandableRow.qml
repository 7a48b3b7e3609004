import QtQuick
import QtQuick.Layouts
import Quorvel

// A row that opens to show its content; collapsed at first.
ColumnLayout {
    id: row
    property string title
    property color titleColor: Theme.color.onSurface
    property real titleSize: 14
    property bool expanded: false
    default property alias content: body.data
    spacing: 0

    Item {
        Layout.fillWidth: true
        implicitHeight: Math.max(44, header.implicitHeight + 16)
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
                font.pixelSize: 18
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
