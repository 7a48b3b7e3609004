import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// "告訴我們哪裏不對": the kind of the report, the text, and sending it. A
// report that is not delivered stays in the field (and in the offline queue).
BottomSheet {
    id: sheet
    bottomPadding: 20 + Qt.inputMethod.keyboardRectangle.height

    // kind: 0 typo, 1 pronunciation, 2 content, 3 other.
    function show(kind, sectionId, stageId, withLogin) {
        field.text = ""
        feedback.open(kind, sectionId || "", stageId || "", withLogin === true)
        sheet.open()
    }

    onClosed: feedback.closed()

    FeedbackSheetViewModel {
        id: feedback
        onCloseRequested: sheet.close()
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        RowLayout {
            spacing: 8
            QvIcon { name: "report"; color: Theme.color.primary; width: 22; height: 22 }
            Text {
                Layout.fillWidth: true
                text: "告訴我們哪裏不對"
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.sheetTitle
                font.weight: Font.ExtraBold
            }
        }
        Text {
            Layout.fillWidth: true
            visible: feedback.flushedLine !== ""
            text: feedback.flushedLine
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.caption
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: feedback.kindLabels
                delegate: QvChip {
                    required property int index
                    required property string modelData
                    text: modelData
                    selected: index === feedback.kindIndex
                    onClicked: feedback.selectKind(index)
                }
            }
        }
        ScrollView {
            Layout.fillWidth: true
            // Up to four lines show; longer text scrolls inside.
            Layout.preferredHeight: Math.min(field.implicitHeight, 4 * field.font.pixelSize * 1.45 + field.topPadding + field.bottomPadding)
            QvTextField {
                id: field
                lines: 3
                placeholderText: feedback.hint
                onTextChanged: {
                    if (length > feedback.maxLength)
                        remove(feedback.maxLength, length)
                    feedback.setText(text)
                }
            }
        }
        Text {
            Layout.alignment: Qt.AlignRight
            text: feedback.counter
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.caption
        }
        QvButton {
            Layout.fillWidth: true
            kind: "filled"
            iconName: feedback.buttonIcon
            text: feedback.buttonText
            enabled: !feedback.submitting
            onClicked: feedback.submit()
            BusyIndicator {
                anchors { verticalCenter: parent.verticalCenter; left: parent.left; leftMargin: 16 }
                width: 20
                height: 20
                running: feedback.submitting
                visible: feedback.submitting
            }
        }
    }
}
