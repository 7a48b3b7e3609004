import QtQuick
import QtQuick.Layouts
import Quorvel

// The plain column of courseware lines used inside folds (rows from parasColumn).
ColumnLayout {
    id: column
    property var rows: []
    spacing: 0
    Repeater {
        model: column.rows
        delegate: Row {
            id: line
            required property var modelData
            Layout.fillWidth: true
            Layout.topMargin: modelData.gapAbove
            Layout.bottomMargin: modelData.gapBelow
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
                width: line.width - (dot.visible ? dot.width : 0)
                text: line.modelData.text
                font.pixelSize: 14
                font.weight: line.modelData.weight
            }
        }
    }
}
