import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The scene opening of an adapted lesson, with the lesson's promise in a gold box.
QvCard {
    id: opening
    property var card   // a textCard: the opening lines and the promise
    property var host
    spacing: 0
    SectionTag { Layout.fillWidth: true; Layout.bottomMargin: 10; label: "90 秒 · 場景開場" }
    Repeater {
        model: opening.card.lines
        delegate: LessonText {
            required property string modelData
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            text: modelData
            font.pixelSize: 15
        }
    }
    Rectangle {
        Layout.fillWidth: true
        visible: opening.card.extra.length > 0
        implicitHeight: promise.implicitHeight + 24
        radius: 12
        color: Qt.alpha("#C29338", 0.10)
        clip: true
        Rectangle { width: 3; height: parent.height; color: "#C29338" }
        LessonText {
            id: promise
            x: 12; y: 12
            width: parent.width - 24
            text: opening.card.extra
            font.pixelSize: 14
        }
    }
}
