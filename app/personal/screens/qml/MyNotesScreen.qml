import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// "我的記錄": the notes and check-ins kept on this device, and their export.
PageScaffold {
    id: page
    title: vm.title
    MyNotesViewModel {
        id: vm
        onExported: doneDialog.open()
    }
    StackView.onActivated: vm.rebuild()

    actions: [
        QvIconButton { iconName: "download"; tip: "導出到本機文件"; onClicked: confirmDialog.open() }
    ]

    NoticeDialog {
        id: confirmDialog
        objectName: "exportConfirmDialog"
        title: "導出到本機文件？"
        paragraphs: [
            "只在這臺設備生成一個可讀的文本文件，不會上傳，也不會同步到別的設備。",
            "文件裏只有你自己寫的實踐筆記和 7 天打卡記錄，不含任何賬號資料。",
            "這是給你自己留存的副本；本 App 不提供雲端恢復或一鍵換機。"
        ]
        leftText: "先不導出"
        rightText: "導出"
        onRightChosen: vm.exportToLocalFile()
    }
    NoticeDialog {
        id: doneDialog
        objectName: "exportDoneDialog"
        title: "已導出到本機"
        paragraphs: ["已保存到本機，供你自己留存；本 App 不會自動同步到其他設備，也不提供雲端恢復。"]
        path: vm.exportedPath
        leftText: "知道了"
        rightText: "打開文件"
        onRightChosen: vm.openExportedFile()
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        focusPolicy: Qt.NoFocus

        ColumnLayout {
            width: Math.min(scroller.availableWidth - 32, 600)
            x: (scroller.availableWidth - width) / 2
            spacing: 12

            Item { implicitHeight: 2 }

            QvCard {
                Layout.fillWidth: true
                color: Theme.color.secondaryContainer
                border.width: 0
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    QvIcon {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        name: "lock"
                        color: Theme.color.onSecondaryContainer
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "只在這臺設備 · 不會自動同步"
                        color: Theme.color.onSecondaryContainer
                        font.pixelSize: Theme.type.body
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: "你寫的實踐筆記和 7 天打卡只保存在這臺設備，不會上傳，也不會自動同步到別的設備。要不要導出一份自己留存，由你自己決定。"
                    color: Theme.color.onSecondaryContainer
                    font.pixelSize: Theme.type.bodySmall
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    text: "想留一份，點右上角導出圖標；文件只寫在這臺設備。"
                    color: Theme.color.onSecondaryContainer
                    opacity: 0.8
                    font.pixelSize: Theme.type.caption
                    wrapMode: Text.Wrap
                }
            }

            Column {
                Layout.fillWidth: true
                Layout.topMargin: 40
                visible: vm.isEmpty
                spacing: 6
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "還沒有寫過記錄。"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.bodyLarge
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "打開任意一課，寫下實踐筆記，或在「本週動作」裏開始 7 天打卡。"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                    wrapMode: Text.Wrap
                }
            }

            Text {
                Layout.topMargin: 6
                visible: vm.hasNotes
                text: vm.notesHeading
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.title
                font.weight: Font.Bold
            }
            Repeater {
                model: vm.notes
                delegate: NoteItemCard {
                    Layout.fillWidth: true
                    onOpen: (key) => vm.openNote(key)
                }
            }

            Text {
                Layout.topMargin: 6
                visible: vm.hasPunches
                text: vm.punchesHeading
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.title
                font.weight: Font.Bold
            }
            Repeater {
                model: vm.punches
                delegate: PunchRecordCard { Layout.fillWidth: true }
            }

            Item { implicitHeight: 10 }
        }
    }
}
