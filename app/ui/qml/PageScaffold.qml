import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel

// A page: a title bar (back arrow when there is a page beneath, the title,
// trailing actions) over the page's content.
Rectangle {
    id: page
    property string title
    property bool canGoBack: Navigator.depth > 1
    default property alias content: body.data
    property alias actions: actionRow.data
    property alias leading: leadingRow.data   // e.g. a logo before the title
    property real titleSpacing: 0
    color: Theme.pageBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 4
            QvButton {
                visible: page.canGoBack
                kind: "text"
                text: "←"
                accent: Theme.color.onSurface
                Accessible.name: "返回"
                ToolTip.text: "返回（Esc）"
                onClicked: Navigator.pop()
            }
            Row { id: leadingRow; visible: children.length > 0 }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: page.canGoBack ? 0 : 8
                text: page.title
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.pageTitle
                font.weight: Font.Bold
                font.letterSpacing: page.titleSpacing
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Row { id: actionRow; spacing: 4 }
        }
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
