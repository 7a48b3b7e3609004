import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One week of a season: its number, title, status icon and info line; a week
// whose material is not there yet says so and opens nothing.
Rectangle {
    id: card
    // A weekCard row of the season screen's view-model.
    required property var modelData
    signal open(int week)

    readonly property bool missing: modelData.missing
    color: Theme.cardFill
    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardOutline
    opacity: missing ? 0.75 : 1
    Accessible.role: missing ? Accessible.StaticText : Accessible.Button
    Accessible.name: modelData.accessibleName
    Accessible.focusable: !missing
    Accessible.onPressAction: if (!missing) open(modelData.week)
    activeFocusOnTab: !missing
    Keys.onReturnPressed: if (!missing) open(modelData.week)
    Keys.onEnterPressed: if (!missing) open(modelData.week)
    Keys.onSpacePressed: if (!missing) open(modelData.week)
    FocusRing { shown: card.activeFocus; ringRadius: card.radius }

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
                color: card.modelData.headingColor
                font.pixelSize: Theme.type.title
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
            font.pixelSize: Theme.type.bodySmall
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            visible: !card.missing
            text: card.modelData.title
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.bodySmall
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
            color: card.modelData.infoColor
            font.pixelSize: Theme.type.caption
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
