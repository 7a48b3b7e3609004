import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The two-minute principle sheet: the speed tips, or the cheat sheet lines when there are none.
QvCard {
    id: sheet
    property var card   // an extrasCard
    spacing: 0
    SectionTag { Layout.fillWidth: true; Layout.bottomMargin: 10; label: "2 分鐘 · 原理速查" }
    Repeater {
        model: sheet.card.speedTips
        delegate: Rectangle {
            id: tip
            required property var modelData
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            implicitHeight: tipColumn.implicitHeight + 24
            radius: 12
            color: Qt.alpha(Theme.color.surfaceContainerHighest, 0.35)
            Column {
                id: tipColumn
                x: 12; y: 12
                width: parent.width - 24
                LessonText { width: parent.width; visible: text.length > 0; text: tip.modelData.head; font.pixelSize: 14; font.weight: Font.ExtraBold }
                LessonText { width: parent.width; visible: text.length > 0; topPadding: 2; text: tip.modelData.ends; font.pixelSize: 13; color: Theme.color.onSurfaceVariant }
                LessonText { width: parent.width; visible: text.length > 0; topPadding: 4; text: tip.modelData.tip; font.pixelSize: 13 }
            }
        }
    }
    Repeater {
        model: sheet.card.cheatLines
        delegate: Row {
            required property string modelData
            Layout.preferredWidth: sheet.width - 2 * sheet.padding
            Layout.bottomMargin: 6
            Text { id: dot; text: "· "; font.pixelSize: 14; font.weight: Font.ExtraBold; color: Theme.color.onSurface }
            LessonText { width: sheet.width - 2 * sheet.padding - dot.width; text: parent.modelData; font.pixelSize: 14 }
        }
    }
}
