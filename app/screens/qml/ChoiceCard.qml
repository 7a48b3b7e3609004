import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel
import Quorvel.Ui

// A scene judgement: the situation, the possible first sentences, and once one
// is picked the verdict with its feedback. Everything it shows comes from its
// ChoiceJudgement.
QvCard {
    id: card
    required property ChoiceJudgement judgement
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: card.judgement.tag
            color: card.judgement.tagColor
            font.pixelSize: Theme.type.label
            font.weight: Font.ExtraBold
            font.letterSpacing: 0.5
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        QvIcon {
            visible: card.judgement.fits
            name: "check_circle"
            color: card.judgement.checkColor
            width: 18
            height: 18
            Accessible.role: Accessible.StaticText
            Accessible.name: "適配了天性"
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        radius: 12
        color: Qt.alpha(Theme.color.surfaceContainerHighest, 0.45)
        implicitHeight: situation.implicitHeight + 24
        TextEdit {
            id: situation
            x: 12
            y: 12
            width: parent.width - 24
            text: card.judgement.situation
            color: Theme.color.onSurface
            font.pixelSize: 14
            wrapMode: Text.Wrap
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: false
        }
    }

    Text {
        visible: !card.judgement.hasPick
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        text: "如果是你，第一句話會說——"
        color: Theme.color.onSurfaceVariant
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }

    Repeater {
        model: card.judgement.options
        delegate: T.AbstractButton {
            id: option
            required property int index
            required property string label
            required property bool marked
            required property color markColor
            required property color markFill
            required property real outlineWidth
            required property bool strong
            required property string accessibleName
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            implicitHeight: optionText.implicitHeight + 20
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: accessibleName
            Keys.onReturnPressed: click()
            Keys.onEnterPressed: click()
            onClicked: card.judgement.pick(index)
            contentItem: Item {}
            background: Rectangle {
                radius: 12
                color: option.marked ? option.markFill : Theme.color.surfaceContainerLowest
                border.width: option.outlineWidth
                border.color: option.marked ? option.markColor : Theme.color.outlineVariant
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.color.onSurface
                    opacity: option.pressed ? 0.08 : (option.hovered ? 0.04 : 0)
                }
                FocusRing { shown: option.visualFocus; ringRadius: parent.radius }
            }
            Text {
                id: optionText
                x: 14
                y: 10
                width: option.width - 28
                text: option.label
                color: option.marked ? card.judgement.onVerdictFill : Theme.color.onSurface
                font.pixelSize: 14
                font.weight: option.strong ? Font.Bold : Font.Medium
                lineHeight: 1.3
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    Rectangle {
        visible: card.judgement.hasPick
        Layout.fillWidth: true
        Layout.topMargin: 4
        radius: 12
        color: card.judgement.verdictFill
        implicitHeight: verdictColumn.implicitHeight + 24
        Column {
            id: verdictColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6
            Text {
                width: parent.width
                text: card.judgement.verdict
                color: card.judgement.verdictColor
                font.pixelSize: 13
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            Text {
                visible: text.length > 0
                width: parent.width
                text: card.judgement.feedback
                color: card.judgement.onVerdictFill
                font.pixelSize: 14
                lineHeight: 1.4
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    Text {
        visible: text.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: card.judgement.insight
        color: Theme.color.onSurface
        font.pixelSize: 13
        lineHeight: 1.3
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Text {
        visible: text.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: card.judgement.retryHint
        color: Theme.color.onSurfaceVariant
        font.pixelSize: 13
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
