import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The check-in sheet of a lesson's weekly action. Only "保存今天" saves;
// closing it any other way keeps nothing.
BottomSheet {
    id: sheet
    cornerRadius: 20
    showHandle: false
    leftPadding: 20
    rightPadding: 20
    topPadding: 18
    // Stays above an on-screen keyboard.
    bottomPadding: 18 + Qt.inputMethod.keyboardRectangle.height

    function openFor(seasonId, week) {
        if (punch.openFor(seasonId, week))
            sheet.open()
    }

    PunchSheetViewModel {
        id: punch
        onSaved: sheet.close()
    }

    ColumnLayout {
        width: parent.width
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: punch.heading
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.sheetTitle
            font.weight: Font.ExtraBold
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 12
            text: punch.mainTitle
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.bodySmall
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Repeater {
            model: punch.fields
            delegate: Rectangle {
                id: field
                required property int index
                required property string label
                required property string prefill
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                implicitHeight: fieldColumn.implicitHeight + 14
                radius: 8
                color: "transparent"
                border.width: area.activeFocus ? 2 : 1
                border.color: area.activeFocus ? Theme.color.primary : Theme.color.outline

                ColumnLayout {
                    id: fieldColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 7; leftMargin: 12; rightMargin: 12 }
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: field.label
                        color: area.activeFocus ? Theme.color.primary : Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.label
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    // Up to two lines tall; longer answers scroll inside.
                    Flickable {
                        id: flick
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(area.implicitHeight, 2 * metrics.lineSpacing + area.topPadding + area.bottomPadding)
                        contentHeight: area.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        TextArea.flickable: TextArea {
                            id: area
                            text: field.prefill
                            wrapMode: TextEdit.Wrap
                            padding: 2
                            font.pixelSize: Theme.type.body
                            color: Theme.color.onSurface
                            selectionColor: Theme.color.primary
                            selectedTextColor: Theme.color.onPrimary
                            textFormat: TextEdit.PlainText
                            background: null
                            Accessible.name: field.label
                            activeFocusOnTab: true
                            // The first question has the focus when the sheet opens.
                            focus: field.index === 0
                            // Tab moves to the next question rather than typing a tab.
                            Keys.onTabPressed: (event) => { nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason) }
                            Keys.onBacktabPressed: (event) => { nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason) }
                            onTextChanged: punch.setAnswer(field.index, text)
                        }
                    }
                    FontMetrics { id: metrics; font: area.font }
                }
                TapHandler { onTapped: area.forceActiveFocus() }
            }
        }
        QvButton {
            Layout.fillWidth: true
            Layout.topMargin: 4
            kind: "filled"
            iconName: "check"
            text: "保存今天"
            onClicked: punch.save()
        }
    }
}
