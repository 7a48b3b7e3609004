import QtQuick
import QtQuick.Layouts
import Quorvel

// The sentences to take away, light on a deep green gradient.
Rectangle {
    id: golden
    property var card   // a textCard of the sentences
    property var host
    radius: 16
    implicitHeight: column.implicitHeight + 36
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#31695F" }
        GradientStop { position: 1; color: "#3F8073" }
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
