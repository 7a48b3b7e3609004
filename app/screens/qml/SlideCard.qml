import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One courseware slide: its label chip, its lines, and the lecturer's notes folded away.
QvCard {
    id: slide
    property var card       // a slideCard
    property var host
    padding: 16
    spacing: 0

    Rectangle {
        Layout.topMargin: -2
        Layout.bottomMargin: 8
        implicitWidth: chipText.implicitWidth + 16
        implicitHeight: chipText.implicitHeight + 4
        radius: 8
        color: slide.card.deep ? Qt.alpha("#C29338", 0.15) : Qt.alpha(Theme.color.primary, 0.12)
        Text {
            id: chipText
            anchors.centerIn: parent
            text: slide.card.label
            color: slide.card.deep ? "#8A6A20" : Theme.color.primary
            font.pixelSize: 11
            font.weight: Font.ExtraBold
            textFormat: Text.PlainText
        }
    }
    Repeater {
        model: slide.card.paras
        delegate: LessonPara {
            required property var modelData
            row: modelData
            Layout.fillWidth: true
        }
    }
    ExpandableRow {
        Layout.fillWidth: true
        visible: slide.card.hasNotes
        title: "講師備註"
        titleSize: 13
        titleColor: Theme.color.onSurfaceVariant
        LessonText {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: slide.card.notes
            font.pixelSize: 13
            color: Theme.color.onSurfaceVariant
        }
    }
}
