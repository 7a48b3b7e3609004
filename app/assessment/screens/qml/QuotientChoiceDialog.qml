import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// A small dialog with a text or a field and two buttons. `confirmed` is set
// only by the right-hand button, so closing it any other way counts as "no".
Dialog {
    id: dialog
    property string message: ""
    property bool hasField: false
    property int fieldLines: 1
    property string placeholder: ""
    property string leftText: "取消"
    property string rightText: "確定"
    property bool confirmed: false
    property alias fieldText: field.text

    modal: true
    // Centred on the page, a little above the middle.
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(24, (parent.height - implicitHeight) / 3) : 0
    padding: 20
    onAboutToShow: {
        confirmed = false
        field.text = ""
    }
    onOpened: if (hasField) field.forceActiveFocus()

    background: Rectangle { radius: 20; color: Theme.cardFill; border.color: Theme.cardOutline }
    header: Text {
        text: dialog.title
        leftPadding: 20
        topPadding: 18
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.sheetTitle
        font.weight: Font.Bold
    }
    contentItem: ColumnLayout {
        spacing: 12
        Text {
            Layout.fillWidth: true
            visible: dialog.message !== ""
            text: dialog.message
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.body
            wrapMode: Text.Wrap
        }
        QvTextField {
            id: field
            Layout.fillWidth: true
            visible: dialog.hasField
            lines: dialog.fieldLines
            placeholderText: dialog.placeholder
            Keys.onReturnPressed: (event) => {
                if (dialog.fieldLines <= 1) { dialog.confirmed = true; dialog.close() }
                event.accepted = dialog.fieldLines <= 1
            }
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        QvButton {
            kind: "text"
            text: dialog.leftText
            onClicked: dialog.close()
        }
        QvButton {
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            kind: "filled"
            text: dialog.rightText
            onClicked: { dialog.confirmed = true; dialog.close() }
        }
    }
}
