import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The scores as tiles, two to a row, and the written interpretation.
QvCard {
    id: card
    required property var tiles
    required property string interpretation
    required property string changeCaption

    Text {
        text: "測評結果"
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.title
        font.weight: Font.Bold
    }
    GridLayout {
        id: grid
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 10
        rowSpacing: 10
        Repeater {
            model: card.tiles
            delegate: Rectangle {
                id: tile
                required property string scoreText
                required property string name
                required property string countText
                required property color bandColor
                required property string changeText
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: (grid.width - grid.columnSpacing) / 2
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Qt.alpha(tile.bandColor, 0.35)
                Rectangle { anchors.fill: parent; radius: parent.radius; color: Qt.alpha(tile.bandColor, 0.08) }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.scoreText
                        color: tile.bandColor
                        font.pixelSize: 34
                        font.weight: Font.Bold
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.name
                        color: Theme.color.onSurface
                        font.pixelSize: Theme.type.body
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.countText
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.caption
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: tile.changeText !== ""
                        text: tile.changeText
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.caption
                    }
                }
            }
        }
    }
    Text {
        Layout.fillWidth: true
        visible: card.changeCaption !== ""
        text: card.changeCaption
        color: Theme.color.onSurfaceVariant
        font.pixelSize: Theme.type.caption
        wrapMode: Text.Wrap
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 6
        implicitHeight: insight.implicitHeight + 28
        radius: 12
        color: Qt.alpha(Theme.color.primary, 0.07)
        ColumnLayout {
            id: insight
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
            spacing: 8
            Text {
                text: "個性化解讀"
                color: Theme.color.primary
                font.pixelSize: Theme.type.body
                font.weight: Font.Bold
            }
            Text {
                Layout.fillWidth: true
                text: card.interpretation
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.body
                lineHeight: 1.4
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
}
