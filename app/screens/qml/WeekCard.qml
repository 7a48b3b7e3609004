import QtQuick
import QtQuick.Layouts
import Quorvel

// One week of a season: its number, title, status icon and info line; a week
// whose material is not there yet says so and opens nothing.
Rectangle {
    id: card
    required property var modelData
    property color seasonColor
    signal open(int week)

    readonly property bool missing: modelData.missing
    color: Theme.cardFill
    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardOutline
    opacity: missing ? 0.75 : 1
    Accessible.role: missing ? Accessible.StaticText : Accessible.Button
    Accessible.name: modelData.heading

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: card.modelData.heading
                color: card.missing ? Theme.color.onSurfaceVariant : card.seasonColor
                font.pixelSize: 16
                font.weight: Font.Bold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            QvIcon {
                visible: card.modelData.icon.length > 0
                name: card.modelData.icon
                width: card.modelData.iconSize
                height: width
                color: card.modelData.iconColor
            }
        }
        Text {
            Layout.fillWidth: true
            visible: card.missing
            text: "本課資料待補齊"
            color: Theme.color.onSurfaceVariant
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            visible: !card.missing
            text: card.modelData.title
            color: Theme.color.onSurface
            font.pixelSize: 13
            font.weight: Font.DemiBold
            lineHeight: 1.35
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Item { Layout.fillHeight: true }
        Text {
            Layout.fillWidth: true
            visible: !card.missing
            text: card.modelData.info
            color: card.modelData.done ? "#31695F" : Theme.color.onSurfaceVariant
            font.pixelSize: 11
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
    TapHandler {
        enabled: !card.missing
        onTapped: card.open(card.modelData.week)
    }
    HoverHandler { enabled: !card.missing; cursorShape: Qt.PointingHandCursor }
}
