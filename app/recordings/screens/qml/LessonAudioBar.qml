import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The lesson audio bar: recorded narration or read-aloud for this lesson, and
// the controls of the one chosen. Everything shown comes from the view-model.
Rectangle {
    id: bar
    property var card
    property var host
    required property string seasonId
    required property int week
    readonly property alias model: vm
    // The lesson screen reads the lesson aloud.
    signal readAloud()
    // The report and help buttons: the screen opens the sheet and the guide.
    signal reportRequested(int kind, string sectionId, string stageId)
    signal guideRequested()
    // The help buttons show once the screen can open the engine guide.
    property bool guideAvailable: false

    color: Theme.cardFill
    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardOutline
    implicitHeight: column.implicitHeight + 24

    LessonAudioBarViewModel {
        id: vm
        seasonId: bar.seasonId
        week: bar.week
        onReadAloudRequested: bar.readAloud()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            QvButton {
                objectName: "modeRecording"
                kind: vm.mode === "recording" ? "tonal" : "outlined"
                iconName: "headphones"
                text: "完整錄音"
                onClicked: vm.setMode("recording")
            }
            QvButton {
                objectName: "modeAuto"
                kind: vm.mode === "auto" ? "tonal" : "outlined"
                iconName: "voice"
                text: "自動朗讀"
                onClicked: vm.setMode("auto")
            }
            Item { Layout.fillWidth: true }
            QvIconButton {
                iconName: "report"
                tip: "報告讀錯/寫錯"
                onClicked: bar.reportRequested(vm.reportKind === "pronunciation" ? 1 : 0, vm.sectionId, vm.seasonId)
            }
            QvIconButton {
                iconName: "help"
                tip: "自動朗讀設置教程"
                visible: bar.guideAvailable
                onClicked: bar.guideRequested()
            }
        }

        // Recording mode.
        ColumnLayout {
            Layout.fillWidth: true
            visible: vm.mode === "recording"
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                visible: vm.recordingState === "none"
                spacing: 8
                QvIcon { width: 20; height: 20; name: "info"; color: Theme.color.onSurfaceVariant }
                Text {
                    Layout.fillWidth: true
                    text: vm.recordingText
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.body
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                QvButton { kind: "text"; text: "切換"; onClicked: vm.setMode("auto") }
            }
            Text {
                Layout.fillWidth: true
                visible: vm.recordingState === "loading"
                text: vm.recordingText
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.body
                textFormat: Text.PlainText
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: vm.recordingState === "downloading"
                spacing: 6
                QvProgressBar { Layout.fillWidth: true; value: vm.progress }
                Text {
                    Layout.fillWidth: true
                    text: vm.recordingText
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
            Flow {
                Layout.fillWidth: true
                visible: vm.recordingState === "offer"
                spacing: 8
                QvButton { objectName: "download"; iconName: "download"; text: vm.downloadText; onClicked: vm.download() }
                QvButton { kind: "text"; text: "不下載，直接用自動朗讀"; onClicked: vm.setMode("auto") }
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: vm.recordingState === "ready"
                spacing: 4
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    QvButton { objectName: "playPause"; iconName: vm.playIcon; text: vm.playText; onClicked: vm.playPause() }
                    QvButton { kind: "text"; iconName: "stop"; text: "停止"; onClicked: vm.stopPlayback() }
                    Text {
                        height: 40
                        verticalAlignment: Text.AlignVCenter
                        text: vm.recordingText
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.bodySmall
                        textFormat: Text.PlainText
                    }
                }
                Slider {
                    objectName: "position"
                    Layout.fillWidth: true
                    enabled: vm.sliderEnabled
                    value: vm.sliderValue
                    Accessible.name: "播放位置"
                    onMoved: vm.seekTo(value)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: vm.positionText; color: Theme.color.onSurfaceVariant; font.pixelSize: Theme.type.bodySmall }
                    Item { Layout.fillWidth: true }
                    Text { text: vm.durationText; color: Theme.color.onSurfaceVariant; font.pixelSize: Theme.type.bodySmall }
                }
            }
        }

        // Auto mode.
        ColumnLayout {
            Layout.fillWidth: true
            visible: vm.mode === "auto"
            spacing: 8
            Flow {
                Layout.fillWidth: true
                visible: vm.autoState === "reading"
                spacing: 8
                QvButton { iconName: vm.readingButtonIcon; text: vm.readingButtonText; onClicked: vm.pauseResumeReading() }
                Text {
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    text: vm.chunkText
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.body
                    textFormat: Text.PlainText
                }
                QvButton { kind: "text"; iconName: "stop"; text: "停止"; onClicked: vm.stopReading() }
            }
            Rectangle {
                Layout.fillWidth: true
                visible: vm.autoState === "notice"
                implicitHeight: notice.implicitHeight + 20
                radius: 12
                color: Theme.color.errorContainer
                border.width: 1
                border.color: Qt.alpha(Theme.color.error, 0.5)
                ColumnLayout {
                    id: notice
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: vm.noticeText
                        color: Theme.color.onErrorContainer
                        font.pixelSize: Theme.type.bodySmall
                        lineHeight: 1.4
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 4
                        QvButton { kind: "text"; iconName: "book"; text: "查看設置教程"; visible: bar.guideAvailable; onClicked: bar.guideRequested() }
                        QvButton { objectName: "retry"; kind: "text"; text: "再試一次"; onClicked: vm.retryReading() }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: vm.autoState === "idle"
                spacing: 12
                QvButton { objectName: "readAloud"; iconName: vm.readingButtonIcon; text: vm.readingButtonText; onClicked: vm.readAloud() }
                Text {
                    Layout.fillWidth: true
                    text: "不下載音頻，用手機自帶語音朗讀\n邊讀邊滾動、難點高亮跟隨"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
