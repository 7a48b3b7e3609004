import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The read-aloud engine guide: a check of this computer's engine and where
// each kind of device keeps its speech settings.
PageScaffold {
    id: page
    title: "自動朗讀 · 設置教程"

    TtsGuideViewModel { id: guide }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 36
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: 8
            width: Math.min(scroller.width - 32, 760)
            spacing: 12

            QvCard {
                Layout.fillWidth: true
                CardTitle { text: "先弄明白" }
                Body { text: "「自動朗讀」用的是手機自帶的語音合成（TTS）引擎，全程離線、不下載音頻。大多數手機默認就能用；如果點了沒反應，一般是「沒有選朗讀引擎」或「沒有中文語音包」，按下面步驟設置一次就好。" }
            }
            QvCard {
                Layout.fillWidth: true
                CardTitle { text: "第一步 · 體檢本機引擎" }
                QvButton {
                    objectName: "checkEngine"
                    iconName: guide.checking ? "" : "shield"
                    leftPadding: guide.checking ? 40 : 20
                    text: guide.checking ? "檢測中…" : "檢測本機朗讀引擎"
                    enabled: !guide.checking
                    onClicked: guide.check()
                    BusyIndicator {
                        anchors { verticalCenter: parent.verticalCenter; left: parent.left; leftMargin: 12 }
                        width: 20
                        height: 20
                        running: guide.checking
                        visible: guide.checking
                    }
                }
                Body { objectName: "checkResult"; visible: guide.result.length > 0; text: guide.result }
            }
            Heading { text: "第二步 · 各機型開啓路徑" }
            Repeater {
                model: guide.deviceCards
                GuideFold {}
            }
            Heading { text: "常見問題" }
            Repeater {
                model: guide.questionCards
                GuideFold {}
            }
        }
    }

    component CardTitle: Text {
        Layout.fillWidth: true
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.title
        font.weight: Font.ExtraBold
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    component Body: Text {
        Layout.fillWidth: true
        color: Theme.color.onSurfaceVariant
        font.pixelSize: Theme.type.bodySmall
        lineHeight: 1.5
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    component Heading: Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.bodyLarge
        font.weight: Font.ExtraBold
        textFormat: Text.PlainText
    }
    component GuideFold: QvCard {
        required property var modelData
        Layout.fillWidth: true
        padding: 6
        ExpandableRow {
            Layout.fillWidth: true
            title: modelData.title
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: modelData.body
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.bodySmall
                lineHeight: 1.55
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
}
