import QtQuick
import QtQuick.Layouts
import Quorvel

// A scene judgement: the situation, the possible first sentences, and the
// verdict on the one picked. Any option can be picked again at any time.
QvCard {
    id: choice
    property ChoiceCardViewModel vm
    property var card
    property var host
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        SectionTag { Layout.fillWidth: true; label: choice.vm ? choice.vm.heading : ""; tint: "#C05F3C" }
        QvIcon {
            visible: choice.vm && choice.vm.fits
            name: "check"
            width: 18; height: 18
            color: "#2E7D4F"
            Accessible.name: "適配"
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: sit.implicitHeight + 24
        radius: 12
        color: Qt.alpha(Theme.color.surfaceContainerHighest, 0.45)
        LessonText {
            id: sit
            x: 12; y: 12
            width: parent.width - 24
            text: choice.vm ? choice.vm.situation : ""
            font.pixelSize: 14
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        visible: text.length > 0
        text: choice.vm ? choice.vm.prompt : ""
        color: Theme.color.onSurfaceVariant
        font.pixelSize: 13
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Repeater {
        model: choice.vm ? choice.vm.options : null
        delegate: Rectangle {
            id: option
            required property int index
            required property string text
            required property color outline
            required property real outlineWidth
            required property color fill
            required property color textColor
            required property int weight
            required property bool picked
            required property string accessibleName
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            implicitHeight: optionText.implicitHeight + 20
            radius: 12
            color: fill
            border.color: outline
            border.width: outlineWidth
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: accessibleName
            Accessible.onPressAction: choice.vm.pick(index)
            Keys.onReturnPressed: choice.vm.pick(index)
            Keys.onEnterPressed: choice.vm.pick(index)
            Keys.onSpacePressed: choice.vm.pick(index)
            FocusRing { shown: option.activeFocus; ringRadius: option.radius }
            Text {
                id: optionText
                x: 14; y: 10
                width: parent.width - 28
                text: option.text
                color: option.textColor
                font.pixelSize: 14
                font.weight: option.weight
                lineHeight: 1.3
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            TapHandler { onTapped: choice.vm.pick(option.index) }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: choice.vm && choice.vm.answered
        implicitHeight: verdictColumn.implicitHeight + 24
        radius: 12
        color: choice.vm ? choice.vm.verdictFill : "transparent"
        Column {
            id: verdictColumn
            x: 12; y: 12
            width: parent.width - 24
            spacing: 6
            Text {
                width: parent.width
                text: choice.vm ? choice.vm.verdict : ""
                color: choice.vm ? choice.vm.verdictColor : "transparent"
                font.pixelSize: 13
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            LessonText {
                width: parent.width
                visible: text.length > 0
                text: choice.vm ? choice.vm.feedback : ""
                color: choice.vm ? choice.vm.onVerdictFill : "black"
                selectedTextColor: color
                font.pixelSize: 14
            }
        }
    }
    LessonText {
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: text.length > 0
        text: choice.vm ? choice.vm.insight : ""
        font.pixelSize: 13
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: text.length > 0
        text: choice.vm ? choice.vm.nudge : ""
        color: Theme.color.onSurfaceVariant
        font.pixelSize: 13
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
