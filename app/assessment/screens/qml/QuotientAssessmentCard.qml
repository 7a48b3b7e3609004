import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One question: its bank number and quotient, the stem, the three options and,
// once one is chosen, the guidance.
QvCard {
    id: card
    required property string tag
    required property string quotientName
    required property string stem
    required property var options
    required property bool guidanceShown
    required property string guidance
    signal chosen(int index)

    RowLayout {
        spacing: 8
        Rectangle {
            implicitWidth: tagText.implicitWidth + 16
            implicitHeight: tagText.implicitHeight + 6
            radius: 6
            color: Qt.alpha(Theme.color.primary, 0.12)
            Text {
                id: tagText
                anchors.centerIn: parent
                text: card.tag
                color: Theme.color.primary
                font.pixelSize: Theme.type.label
                font.weight: Font.DemiBold
            }
        }
        Text {
            text: card.quotientName
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.bodySmall
            textFormat: Text.PlainText
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        text: card.stem
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.bodyLarge
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        lineHeight: 1.3
        textFormat: Text.PlainText
    }
    Repeater {
        model: card.options
        delegate: Rectangle {
            id: row
            required property int index
            required property string text
            required property string label
            required property bool selected
            Layout.fillWidth: true
            implicitHeight: rowContent.implicitHeight + 24
            radius: 12
            color: selected ? Qt.alpha(Theme.color.primary, 0.10) : "transparent"
            border.width: selected ? 2 : 1
            border.color: selected ? Theme.color.primary : Theme.cardOutline
            activeFocusOnTab: true
            Accessible.role: Accessible.RadioButton
            Accessible.name: text
            Accessible.checked: selected
            Accessible.onPressAction: card.chosen(index)
            Keys.onSpacePressed: card.chosen(index)
            RowLayout {
                id: rowContent
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                spacing: 12
                Rectangle {
                    width: 20
                    height: 20
                    radius: 4
                    color: row.selected ? Theme.color.primary : "transparent"
                    border.width: 2
                    border.color: row.selected ? Theme.color.primary : Theme.color.outline
                    QvIcon {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        visible: row.selected
                        name: "check"
                        color: Theme.color.onPrimary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: row.text
                        color: Theme.color.onSurface
                        font.pixelSize: Theme.type.body
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Text {
                        text: row.label
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.caption
                        textFormat: Text.PlainText
                    }
                }
            }
            TapHandler { onTapped: card.chosen(row.index) }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            FocusRing { shown: row.activeFocus; ringRadius: row.radius }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: card.guidanceShown
        implicitHeight: hint.implicitHeight + 24
        radius: 12
        color: Qt.alpha(Theme.color.tertiary, 0.10)
        RowLayout {
            id: hint
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            spacing: 10
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 6
                height: 36
                radius: 3
                color: Theme.color.tertiary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    text: "澄禾這樣說："
                    color: Theme.color.tertiary
                    font.pixelSize: Theme.type.bodySmall
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    text: card.guidance
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
