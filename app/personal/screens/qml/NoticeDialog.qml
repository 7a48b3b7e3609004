import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// A dialog of a few paragraphs (and, when given, a path the learner can
// select and copy) with two buttons. Each button closes it and says which it
// was; closing it any other way (Escape, a tap outside) chooses neither.
Dialog {
    id: dialog
    property var paragraphs: []
    property string path: ""
    property string leftText: "取消"
    property string rightText: "確定"
    property color leftAccent: Theme.color.primary
    signal leftChosen()
    signal rightChosen()

    modal: true
    width: Math.min(parent ? parent.width - 32 : 360, 460)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(16, (parent.height - height) / 3) : 0
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Keyboard focus goes back where it was, so Escape and Tab go on from there.
    property Item _returnFocus: null
    onAboutToShow: _returnFocus = parent ? parent.Window.activeFocusItem : null
    onOpened: rightButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: if (_returnFocus) _returnFocus.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle { radius: 20; color: Theme.cardFill; border.color: Theme.cardOutline }
    header: Text {
        text: dialog.title
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.sheetTitle
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    contentItem: ColumnLayout {
        spacing: 10
        Repeater {
            model: dialog.paragraphs
            delegate: Text {
                required property string modelData
                Layout.fillWidth: true
                text: modelData
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.body
                lineHeight: 1.3
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        TextEdit {
            id: pathText
            Layout.fillWidth: true
            visible: dialog.path !== ""
            text: dialog.path
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            activeFocusOnTab: true
            wrapMode: TextEdit.WrapAnywhere
            textFormat: TextEdit.PlainText
            color: Theme.color.onSurface
            selectionColor: Theme.color.primaryContainer
            selectedTextColor: Theme.color.onPrimaryContainer
            font.pixelSize: Theme.type.bodySmall
            Accessible.name: "文件路徑"
            Accessible.role: Accessible.EditableText
            FocusRing { shown: pathText.activeFocus; ringRadius: 4 }
        }
    }
    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16
        leftPadding: 16
        bottomPadding: 12
        QvButton {
            id: rightButton
            kind: "filled"
            text: dialog.rightText
            onClicked: { dialog.close(); dialog.rightChosen() }
        }
        QvButton {
            kind: "text"
            accent: dialog.leftAccent
            text: dialog.leftText
            onClicked: { dialog.close(); dialog.leftChosen() }
        }
    }
}
