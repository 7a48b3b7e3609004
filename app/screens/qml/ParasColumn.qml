import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The plain column of courseware lines used inside folds (rows from parasColumn).
ColumnLayout {
    id: column
    property var rows: []
    spacing: 0
    Repeater {
        model: column.rows
        // A plain item rather than a positioner: the text's width follows the column's.
        delegate: Item {
            id: line
            required property var modelData
            Layout.fillWidth: true
            Layout.topMargin: modelData.gapAbove
            Layout.bottomMargin: modelData.gapBelow
            implicitHeight: body.implicitHeight
            Text {
                id: dot
                visible: line.modelData.kind === "bullet"
                text: line.modelData.mark
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                color: Theme.color.onSurface
                textFormat: Text.PlainText
            }
            LessonText {
                id: body
                x: dot.visible ? dot.implicitWidth : 0
                width: line.width - x
                text: line.modelData.text
                font.pixelSize: 14
                font.weight: line.modelData.weight
            }
        }
    }
}
