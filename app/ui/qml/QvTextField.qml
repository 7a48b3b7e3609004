import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// A filled text field: the highest surface-container colour at 35 %, radius 14,
// no border line. Multi-line when `lines` is above 1.
TextArea {
    id: field
    property int lines: 1
    placeholderTextColor: Theme.color.onSurfaceVariant
    color: Theme.color.onSurface
    selectionColor: Qt.alpha(Theme.color.primary, 0.3)
    font.pixelSize: Theme.type.body
    // Tab moves on rather than typing a tab, in one-line and multi-line fields alike.
    Keys.onTabPressed: (event) => { nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason) }
    Keys.onBacktabPressed: (event) => { nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason) }
    Accessible.name: placeholderText
    wrapMode: lines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
    textFormat: TextEdit.PlainText
    padding: 14
    implicitHeight: Math.max(contentHeight, lines * font.pixelSize * 1.45) + topPadding + bottomPadding
    Keys.onReturnPressed: (event) => { event.accepted = lines <= 1 }
    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.fieldFill
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.color.primary
    }
}
