import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The read-aloud settings: speech rate, Chinese voice, pitch preference and
// the engine's re-detection. Each opening starts from the service's settings.
BottomSheet {
    id: sheet
    objectName: "ttsSettingsSheet"

    Loader {
        id: body
        width: parent ? parent.width : 0
        active: sheet.visible
        sourceComponent: ColumnLayout {
            spacing: 0
            TtsSettingsViewModel { id: settings }
            readonly property alias settings: settings

            RowLayout {
                Layout.fillWidth: true
                // Room for the close button's focus ring inside the sheet's clip.
                Layout.topMargin: 4
                Layout.rightMargin: 4
                Text {
                    Layout.fillWidth: true
                    text: "朗讀設置"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.sheetTitle
                    font.weight: Font.ExtraBold
                    textFormat: Text.PlainText
                }
                QvIconButton { iconName: "close"; tip: "關閉"; onClicked: sheet.close() }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Text {
                    Layout.fillWidth: true
                    text: "語速"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "rateText"
                    text: settings.rateText
                    color: Theme.color.primary
                    font.pixelSize: Theme.type.bodySmall
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
            }
            Slider {
                id: rateSlider
                objectName: "rateSlider"
                Layout.fillWidth: true
                from: 0.28
                to: 0.72
                stepSize: 0.02
                snapMode: Slider.SnapAlways
                value: settings.rate
                Accessible.name: "語速"
                onMoved: settings.moveRate(value)
                onPressedChanged: if (!pressed) settings.commitRate(value)
                Keys.onReleased: settings.commitRate(value)
            }
            Note { text: "默認比手機自帶朗讀慢一檔，往右可以調快。設置會記住。" }

            Heading { text: "音色（中文）" }
            Note {
                visible: settings.voices.length === 0
                text: "這臺設備沒有列出可選音色，繼續使用系統默認。"
            }
            Flow {
                Layout.fillWidth: true
                visible: settings.voices.length > 0
                spacing: 8
                QvChip {
                    objectName: "voice_default"
                    text: "系統默認"
                    selected: settings.voice.length === 0
                    Accessible.description: "音色"
                    Accessible.checked: selected
                    onClicked: settings.useDefaultVoice()
                }
                Repeater {
                    model: settings.voices
                    QvChip {
                        required property var modelData
                        objectName: "voice_" + modelData.name
                        text: modelData.label
                        selected: settings.voice === modelData.name
                        Accessible.description: "音色"
                        Accessible.checked: selected
                        onClicked: settings.pickVoice(modelData.name)
                    }
                }
            }

            Heading { text: "聽感偏好" }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: settings.genders
                    QvChip {
                        required property var modelData
                        objectName: "gender_" + (modelData.code || "default")
                        text: modelData.label
                        selected: settings.gender === modelData.code
                        Accessible.description: "聽感偏好"
                        Accessible.checked: selected
                        onClicked: settings.pickGender(modelData.code)
                    }
                }
            }
            Note { text: "挑不出具體音色時，用音高輕輕拉開聽感；換過語音引擎也不會失效。" }

            Heading { text: "定時暫停" }
            Flow {
                objectName: "sleepChoices"
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: settings.sleepChoices
                    QvChip {
                        required property var modelData
                        objectName: "sleep_" + modelData.code
                        text: modelData.label
                        selected: settings.sleepSelected === modelData.code
                        Accessible.description: "定時暫停"
                        Accessible.checked: selected
                        onClicked: settings.pickSleep(modelData.code)
                    }
                }
            }
            Note {
                objectName: "sleepNote"
                text: settings.sleepNote
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                height: 1
                color: Qt.alpha(Theme.color.outlineVariant, 0.6)
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                QvButton {
                    objectName: "redetect"
                    kind: "outlined"
                    iconName: settings.busy ? "" : "refresh"
                    leftPadding: settings.busy ? 40 : 20
                    text: "重新探測本機語音"
                    enabled: !settings.busy
                    onClicked: settings.refresh()
                    BusyIndicator {
                        anchors { verticalCenter: parent.verticalCenter; left: parent.left; leftMargin: 12 }
                        width: 20
                        height: 20
                        running: settings.busy
                        visible: settings.busy
                    }
                }
                QvButton {
                    objectName: "reinit"
                    kind: "outlined"
                    text: "刷新語音"
                    enabled: !settings.busy
                    onClicked: settings.reinitialise()
                }
                QvButton {
                    kind: "text"
                    text: "系統語音設置"
                    // Without settings of the desktop to open, the engine guide opens.
                    onClicked: if (!settings.openSystemSettings()) sheet.close()
                }
            }
        }
    }

    component Heading: Text {
        Layout.fillWidth: true
        Layout.topMargin: 18
        Layout.bottomMargin: 8
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.body
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }
    component Note: Text {
        Layout.fillWidth: true
        Layout.topMargin: 6
        color: Theme.color.onSurfaceVariant
        font.pixelSize: Theme.type.label
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
