import QtQuick
import QtQuick.Shapes
import Quorvel
import Quorvel.Ui

// The sentences to take away, light on a deep green gradient running from the
// top left corner to the bottom right.
Item {
    id: golden
    property var card   // a textCard of the sentences
    property var host
    readonly property real r: 16
    implicitHeight: column.implicitHeight + 36

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: golden.width; y2: golden.height
                GradientStop { position: 0; color: "#31695F" }
                GradientStop { position: 1; color: "#3F8073" }
            }
            startX: golden.r; startY: 0
            PathLine { x: golden.width - golden.r; y: 0 }
            PathArc { x: golden.width; y: golden.r; radiusX: golden.r; radiusY: golden.r }
            PathLine { x: golden.width; y: golden.height - golden.r }
            PathArc { x: golden.width - golden.r; y: golden.height; radiusX: golden.r; radiusY: golden.r }
            PathLine { x: golden.r; y: golden.height }
            PathArc { x: 0; y: golden.height - golden.r; radiusX: golden.r; radiusY: golden.r }
            PathLine { x: 0; y: golden.r }
            PathArc { x: golden.r; y: 0; radiusX: golden.r; radiusY: golden.r }
        }
    }
    Column {
        id: column
        x: 18; y: 18
        width: parent.width - 36
        spacing: 0
        Text {
            width: parent.width
            bottomPadding: 10
            text: "帶走的話 · 金句卡"
            color: Qt.alpha("white", 0.7)
            font.pixelSize: 12
            font.weight: Font.ExtraBold
            font.letterSpacing: 1
            textFormat: Text.PlainText
        }
        Repeater {
            model: golden.card.lines
            delegate: LessonText {
                required property string modelData
                width: column.width
                bottomPadding: 8
                text: modelData
                color: "#F4EFE4"
                selectedTextColor: "#F4EFE4"
                font.pixelSize: 15
            }
        }
    }
}
