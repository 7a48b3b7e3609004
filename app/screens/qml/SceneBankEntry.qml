import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The home screen's way into the scene bank.
QvCard {
    id: entry
    property string line
    clickable: true
    padding: 16
    Accessible.name: "此刻怎麼辦 · 場景庫，" + line

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Rectangle {
            width: 40
            height: 40
            radius: 12
            color: Theme.color.tertiaryContainer
            QvIcon {
                anchors.centerIn: parent
                name: "help"
                width: 22
                height: 22
                color: Theme.color.onTertiaryContainer
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: "此刻怎麼辦 · 場景庫"
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.title
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: entry.line
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.bodySmall
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        QvIcon {
            name: "chevron_right"
            width: 22
            height: 22
            color: Theme.color.onSurfaceVariant
        }
    }
}
