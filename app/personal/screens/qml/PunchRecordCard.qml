import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The check-ins of one lesson: each day, then each prompt with its answer.
QvCard {
    id: card
    required property string key
    required property string heading
    required property var days
    spacing: 6

    Text {
        Layout.fillWidth: true
        text: card.heading
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.body
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Repeater {
        model: card.days
        delegate: ColumnLayout {
            required property var modelData
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: modelData.heading
                color: Theme.color.primary
                font.pixelSize: Theme.type.bodySmall
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
            Repeater {
                model: modelData.answers
                delegate: Text {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
