import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The weekly rhythm: the action under way, or how this week has gone so far.
QvCard {
    id: card
    required property WeeklyPracticeViewModel model
    readonly property color green: model.accentColor
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        QvIcon { name: card.model.icon; color: card.green; width: 18; height: 18 }
        Text {
            text: "每週節奏"
            color: card.green
            font.pixelSize: Theme.type.label
            font.weight: Font.ExtraBold
            font.letterSpacing: 1
        }
        Item { Layout.fillWidth: true }
        Text {
            text: card.model.weekStartText
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.caption
            textFormat: Text.PlainText
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 2
        text: card.model.title
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.title
        font.weight: Font.ExtraBold
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Text {
        Layout.fillWidth: true
        text: card.model.subtitle
        color: Theme.color.onSurfaceVariant
        font.pixelSize: Theme.type.bodySmall
        lineHeight: 1.4
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        implicitHeight: 6
        radius: 3
        color: Qt.alpha(Theme.color.outlineVariant, 0.5)
        Rectangle {
            width: parent.width * card.model.progress
            height: parent.height
            radius: 3
            color: card.green
        }
    }
    QvButton {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 4
        kind: "filled"
        iconName: "arrow_forward"
        text: card.model.buttonText
        onClicked: card.model.activate()
    }
}
