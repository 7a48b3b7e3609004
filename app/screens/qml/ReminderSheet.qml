import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// "每週學習提醒": on or off, and the weekday and time while on.
BottomSheet {
    id: sheet
    function show() {
        reminder.open()
        sheet.open()
    }

    ReminderSheetViewModel { id: reminder }
    TimePickerDialog {
        id: picker
        onChosen: (hour, minute) => reminder.chooseTime(hour, minute)
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Text {
            text: "每週學習提醒"
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.sheetTitle
            font.weight: Font.ExtraBold
        }
        Text {
            Layout.fillWidth: true
            visible: !reminder.supported
            text: "當前平臺不支持本地提醒"
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.body
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            visible: reminder.supported
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: "開啓提醒"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                    font.weight: Font.DemiBold
                }
                Text {
                    text: reminder.switchSubtitle
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                }
            }
            Switch {
                id: toggle
                checked: reminder.enabled
                Accessible.name: "開啓提醒"
                onToggled: reminder.setEnabled(checked)
            }
        }
        Flow {
            Layout.fillWidth: true
            visible: reminder.supported && reminder.enabled
            spacing: 8
            Repeater {
                model: reminder.dayNames
                delegate: QvChip {
                    required property int index
                    required property string modelData
                    text: modelData
                    selected: index === reminder.day
                    onClicked: reminder.chooseDay(index)
                }
            }
        }
        QvCard {
            Layout.fillWidth: true
            visible: reminder.supported && reminder.enabled
            clickable: true
            padding: 14
            Accessible.name: "更改提醒時間"
            onClicked: picker.openAt(reminder.hour, reminder.minute)
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                QvIcon { name: "schedule"; color: Theme.color.primary; width: 22; height: 22 }
                Text {
                    Layout.fillWidth: true
                    text: reminder.timeLabel
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                }
                QvIcon { name: "edit"; color: Theme.color.onSurfaceVariant; width: 20; height: 20 }
            }
        }
    }
}
