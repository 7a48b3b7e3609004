import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The week's one practice action: steps, an optional bonus, and the check-in count
// with the button that opens the check-in sheet.
QvCard {
    id: action
    property var card   // an actionCard
    property var host
    spacing: 0
    border.color: "#C29338"
    border.width: 1.5

    RowLayout {
        Layout.fillWidth: true
        SectionTag { Layout.fillWidth: true; label: "本週動作（就這一個）"; tint: "#C29338" }
        Rectangle {
            implicitWidth: pill.implicitWidth + 16
            implicitHeight: pill.implicitHeight + 4
            radius: height / 2
            color: Qt.alpha("#C29338", 0.12)
            Text {
                id: pill
                anchors.centerIn: parent
                text: "1 主 1 選"
                color: Theme.color.onSurface
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
    }
    LessonText {
        Layout.fillWidth: true
        Layout.topMargin: 10
        Layout.bottomMargin: 8
        text: action.card.mainTitle
        font.pixelSize: 16
        font.weight: Font.ExtraBold
    }
    Repeater {
        model: action.card.steps
        delegate: Row {
            required property var modelData
            Layout.preferredWidth: action.width - 2 * action.padding
            Layout.bottomMargin: 8
            Text {
                id: number
                text: parent.modelData.number
                color: Theme.color.primary
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            LessonText {
                width: action.width - 2 * action.padding - number.width
                text: parent.modelData.text
                font.pixelSize: 14
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 8
        visible: action.card.bonusTitle.length > 0
        implicitHeight: bonus.implicitHeight + 24
        radius: 12
        color: Qt.alpha("#C29338", 0.10)
        Column {
            id: bonus
            x: 12; y: 12
            width: parent.width - 24
            spacing: 4
            LessonText { width: parent.width; text: action.card.bonusTitle; font.pixelSize: 14; font.weight: Font.Bold }
            Repeater {
                model: action.card.bonusText
                delegate: LessonText { required property string modelData; width: bonus.width; text: modelData; font.pixelSize: 13 }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Text {
            Layout.fillWidth: true
            text: action.card.punchText
            color: action.card.punchColor
            font.pixelSize: 13
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        QvButton {
            text: action.card.buttonText
            iconName: "note"
            accent: action.card.buttonColor.valid ? action.card.buttonColor : Theme.color.primary
            onClicked: action.host.openPunch(action.card.seasonId, action.card.week)
        }
    }
}
