import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// How far the answering has come: "答題進度", n/total, a bar, age group and version.
QvCard {
    id: box
    required property string progressText
    required property real progressValue
    required property string caption

    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: "答題進度"
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.body
            font.weight: Font.DemiBold
        }
        Text {
            text: box.progressText
            color: Theme.color.primary
            font.pixelSize: Theme.type.body
            font.weight: Font.Bold
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 8
        radius: 4
        color: Qt.alpha(Theme.color.primary, 0.15)
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, box.progressValue))
            height: parent.height
            radius: 4
            color: Theme.color.primary
        }
    }
    Text {
        text: box.caption
        color: Theme.color.onSurfaceVariant
        font.pixelSize: Theme.type.bodySmall
        textFormat: Text.PlainText
    }
}
