import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The read-aloud bar at the foot of the lesson while a reading of any key is
// in progress or paused.
Rectangle {
    id: bar
    required property var lesson
    signal settingsRequested()
    objectName: "readAloudBar"
    visible: lesson.barVisible
    implicitHeight: 56
    color: Theme.color.surfaceContainerHigh
    Rectangle { width: parent.width; height: 1; color: Qt.alpha(Theme.color.outlineVariant, 0.6) }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 4
        QvIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            name: bar.lesson.barIcon
            color: bar.lesson.followAccent
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            text: bar.lesson.barText
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.bodySmall
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            visible: bar.lesson.barCounter.length > 0
            text: bar.lesson.barCounter
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.label
            textFormat: Text.PlainText
        }
        QvIconButton {
            iconName: "refresh"
            tip: "刷新語音（重新連接朗讀引擎）"
            onClicked: bar.lesson.refreshReading()
        }
        QvIconButton {
            iconName: "tune"
            tip: "語速與音色"
            onClicked: bar.settingsRequested()
        }
        QvButton {
            objectName: "barToggle"
            kind: "text"
            iconName: bar.lesson.barToggleIcon
            text: bar.lesson.barToggleText
            onClicked: bar.lesson.barToggle()
        }
        QvButton {
            objectName: "barStop"
            kind: "text"
            iconName: "stop"
            text: "停止"
            onClicked: bar.lesson.barStop()
        }
    }
}
