import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel

PageScaffold {
    id: page
    title: "澄禾"
    SeasonListModel { id: seasons }

    actions: [
        QvButton {
            kind: "text"
            text: seasons.themeModeText
            glyph: Theme.dark ? "☾" : "☀"
            accent: Theme.color.onSurfaceVariant
            onClicked: seasons.cycleThemeMode()
        }
    ]

    ListView {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        model: seasons
        clip: true
        header: Text {
            width: ListView.view.width
            bottomPadding: 12
            text: seasons.overallText
            color: Theme.color.onSurfaceVariant
            font.pixelSize: 14
            textFormat: Text.PlainText
        }
        delegate: QvCard {
            required property string name
            required property string subtitle
            required property string progressText
            required property real ratio
            width: ListView.view.width
            Text {
                text: name
                color: Theme.color.onSurface
                font.pixelSize: 18
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Text {
                text: subtitle
                color: Theme.color.onSurfaceVariant
                font.pixelSize: 14
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 6
                height: 6
                radius: 3
                color: Theme.color.surfaceContainerHighest
                Rectangle { width: parent.width * ratio; height: parent.height; radius: 3; color: Theme.color.primary }
            }
            Text {
                text: progressText
                color: Theme.color.primary
                font.pixelSize: 13
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
        }
    }
}
