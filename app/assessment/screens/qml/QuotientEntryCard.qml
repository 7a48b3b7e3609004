import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The home screen's way into the questionnaire.
QvCard {
    id: card
    clickable: true
    Accessible.name: "十商測評"
    QuotientEntryViewModel { id: entry }
    onClicked: entry.open()

    RowLayout {
        Layout.fillWidth: true
        spacing: 14
        Rectangle {
            width: 44
            height: 44
            radius: 12
            color: Qt.alpha(Theme.color.primary, 0.12)
            QvIcon {
                anchors.centerIn: parent
                width: 24
                height: 24
                name: "trophy"
                color: Theme.color.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                text: "十商測評"
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.title
                font.weight: Font.Bold
            }
            Text {
                Layout.fillWidth: true
                text: "觀察孩子的十個維度，找到他的天賦與短板"
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.bodySmall
                wrapMode: Text.Wrap
            }
        }
        Text {
            text: "›"
            color: Theme.color.onSurfaceVariant
            font.pixelSize: 26
        }
    }
}
