import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvel
import Quorvel.Ui

// Picks an hour and a minute. "確定" reports them; dismissing changes nothing.
Popup {
    id: picker
    signal chosen(int hour, int minute)
    function openAt(hour, minute) {
        hours.currentIndex = hour
        minutes.currentIndex = minute
        picker.open()
    }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: Theme.color.surfaceContainerHigh; radius: 28 }

    ColumnLayout {
        spacing: 12
        Text {
            text: "選擇提醒時間"
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.title
            font.weight: Font.Bold
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Tumbler {
                id: hours
                model: 24
                visibleItemCount: 5
                Accessible.name: "小時"
                delegate: Text {
                    required property int index
                    text: (index < 10 ? "0" : "") + index
                    color: Theme.color.onSurface
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
                    font.pixelSize: Theme.type.title
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Text { text: ":"; color: Theme.color.onSurface; font.pixelSize: Theme.type.title }
            Tumbler {
                id: minutes
                model: 60
                visibleItemCount: 5
                Accessible.name: "分鐘"
                delegate: Text {
                    required property int index
                    text: (index < 10 ? "0" : "") + index
                    color: Theme.color.onSurface
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
                    font.pixelSize: Theme.type.title
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            QvButton { kind: "text"; text: "取消"; onClicked: picker.close() }
            QvButton {
                kind: "filled"
                text: "確定"
                onClicked: {
                    picker.chosen(hours.currentIndex, minutes.currentIndex)
                    picker.close()
                }
            }
        }
    }
}
