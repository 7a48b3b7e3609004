import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One season on the home screen: a band in the season's colour, its phases,
// its progress; the whole card opens the season.
QvCard {
    id: card
    required property string seasonId
    required property string name
    required property string subtitle
    required property color seasonColor
    required property var phases
    required property real ratio
    required property string doneText
    signal open(string seasonId)

    padding: 0
    spacing: 0
    clickable: true
    onClicked: card.open(card.seasonId)
    Accessible.role: Accessible.Button
    Accessible.name: name

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: band.implicitHeight + 32
        radius: Theme.cardRadius
        color: card.seasonColor
        Rectangle { // square lower corners
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Theme.cardRadius
            color: parent.color
        }
        Column {
            id: band
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 18 }
            spacing: 4
            Text {
                width: parent.width
                text: card.name
                color: "white"
                font.pixelSize: Theme.type.headline
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: card.subtitle
                color: Qt.alpha("white", 0.92)
                font.pixelSize: Theme.type.body
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.margins: 18
        spacing: 12
        Flow {
            Layout.fillWidth: true
            visible: card.phases.length > 0
            spacing: 6
            Repeater {
                model: card.phases
                TintChip { required property string modelData; text: modelData; tint: card.seasonColor }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 6
            radius: 3
            color: Qt.alpha(Theme.color.outlineVariant, 0.5)
            Rectangle {
                width: parent.width * card.ratio
                height: parent.height
                radius: 3
                color: card.seasonColor
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: card.doneText
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.bodySmall
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                text: "進入學習 →"
                color: card.seasonColor
                font.pixelSize: Theme.type.bodySmall
                font.weight: Font.DemiBold
            }
        }
    }
}
