import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One practice note: its lesson in one line, the note in at most three.
// Opens the lesson.
QvCard {
    id: card
    required property string key
    required property string title
    required property string text
    signal open(string key)
    clickable: true
    spacing: 6
    Accessible.name: title
    Accessible.description: text
    onClicked: card.open(card.key)

    Text {
        Layout.fillWidth: true
        text: card.title
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.body
        font.weight: Font.Bold
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    Text {
        Layout.fillWidth: true
        text: card.text
        color: Theme.color.onSurfaceVariant
        font.pixelSize: Theme.type.body
        lineHeight: 1.3
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
