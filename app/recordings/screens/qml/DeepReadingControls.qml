import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The controls row of the deep-reading card: read its text aloud, or fetch
// and play its recording. Everything shown comes from the view-model.
ColumnLayout {
    id: controls
    required property string seasonId
    required property int week
    readonly property alias model: vm
    spacing: 6

    DeepReadingControlsViewModel {
        id: vm
        seasonId: controls.seasonId
        week: controls.week
        onNotice: message => Messages.show(message, 5000)
    }

    readonly property color quiet: Theme.color.onSurfaceVariant

    // Reading aloud, or the recording playing or paused: a toggle, what is on, and stop.
    RowLayout {
        Layout.fillWidth: true
        visible: vm.state === "reading" || vm.state === "playing" || vm.state === "paused"
        spacing: 6
        QvIconButton {
            objectName: "deepToggle"
            iconName: vm.toggleIcon
            tip: vm.toggleTip
            tint: Theme.color.primary
            onClicked: vm.state === "reading" ? vm.toggleReading() : vm.toggleAudio()
        }
        Text {
            Layout.fillWidth: true
            text: vm.text
            color: controls.quiet
            font.pixelSize: Theme.type.bodySmall
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        QvButton {
            kind: "text"
            iconName: "stop"
            text: "停止"
            onClicked: vm.state === "reading" ? vm.stopReading() : vm.stopAudio()
        }
    }
    Slider {
        objectName: "deepPosition"
        Layout.fillWidth: true
        visible: vm.state === "playing" || vm.state === "paused"
        enabled: vm.sliderEnabled
        value: vm.sliderValue
        Accessible.name: "播放位置"
        onMoved: vm.seekTo(value)
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: vm.state === "downloading"
        spacing: 4
        QvProgressBar { Layout.fillWidth: true; value: vm.progress }
        Text {
            Layout.fillWidth: true
            text: vm.text
            color: controls.quiet
            font.pixelSize: Theme.type.bodySmall
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: vm.state === "ready"
        spacing: 6
        QvIconButton { objectName: "deepPlay"; iconName: "play"; tip: "播放深入閱讀錄音"; tint: Theme.color.primary; onClicked: vm.playAudio() }
        Text {
            Layout.fillWidth: true
            text: vm.text
            color: controls.quiet
            font.pixelSize: Theme.type.bodySmall
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        QvIconButton { iconName: "voice"; tip: "改用自動朗讀"; onClicked: vm.startReading() }
    }

    // Nothing playing or downloading: read aloud, and where a recording exists, fetch it.
    RowLayout {
        Layout.fillWidth: true
        visible: vm.state === "offer" || vm.state === "plain"
        spacing: 6
        Text {
            Layout.fillWidth: true
            text: vm.text
            color: Theme.color.primary
            font.pixelSize: Theme.type.body
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        QvIconButton { objectName: "deepRead"; iconName: "voice"; tip: "朗讀深入閱讀全文"; tint: Theme.color.primary; onClicked: vm.startReading() }
    }
    Flow {
        Layout.fillWidth: true
        visible: vm.state === "offer"
        spacing: 8
        QvButton { objectName: "deepDownload"; iconName: "download"; text: vm.downloadText; onClicked: vm.download() }
        QvButton { kind: "text"; text: "不下載，用自動朗讀"; onClicked: vm.startReading() }
    }
}
