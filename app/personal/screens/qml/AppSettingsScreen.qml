import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui
import Quorvel.Course

// "設置": the theme, read-aloud, the reminder, recordings, feedback, the
// cache, updates and the version.
PageScaffold {
    id: page
    title: "設置"
    AppSettingsViewModel { id: vm }
    StackView.onActivated: vm.rebuild()

    // Closing a sheet gives the keyboard focus back to its entry.
    TtsSettingsSheet { id: ttsSheet }
    ReminderSheet { id: reminderSheet }
    FeedbackSheet { id: feedbackSheet }
    Connections { target: ttsSheet; function onClosed() { ttsEntry.forceActiveFocus(Qt.TabFocusReason) } }
    Connections { target: reminderSheet; function onClosed() { reminderEntry.forceActiveFocus(Qt.TabFocusReason) } }
    Connections { target: feedbackSheet; function onClosed() { feedbackEntry.forceActiveFocus(Qt.TabFocusReason) } }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        focusPolicy: Qt.NoFocus

        ColumnLayout {
            width: Math.min(scroller.availableWidth - 32, 600)
            x: (scroller.availableWidth - width) / 2
            spacing: 14

            Item { implicitHeight: 2 }

            QvCard {
                Layout.fillWidth: true
                padding: 6
                spacing: 2
                MenuEntry {
                    Layout.fillWidth: true
                    iconName: "dark_mode"
                    title: "深色模式"
                    subtitle: "適合夜間閱讀，保護眼睛"
                    showArrow: false
                    onActivated: vm.setDarkMode(!vm.darkMode)
                    Switch {
                        checked: vm.darkMode
                        focusPolicy: Qt.NoFocus
                        Accessible.name: "深色模式"
                        onToggled: vm.setDarkMode(checked)
                    }
                }
                MenuEntry {
                    id: ttsEntry
                    Layout.fillWidth: true
                    iconName: "voice"
                    title: "朗讀設置"
                    subtitle: "語速與音色"
                    onActivated: ttsSheet.open()
                }
                MenuEntry {
                    id: reminderEntry
                    Layout.fillWidth: true
                    iconName: "bell"
                    title: "每週學習提醒"
                    subtitle: vm.reminderSubtitle
                    onActivated: reminderSheet.show()
                }
                MenuEntry {
                    Layout.fillWidth: true
                    iconName: "library_music"
                    title: "課程音頻包"
                    subtitle: vm.recordingsSubtitle
                    clickable: false
                    QvButton {
                        kind: "text"
                        text: "清理"
                        Accessible.name: "清理課程音頻包"
                        onClicked: vm.clearRecordings()
                    }
                }
                MenuEntry {
                    id: feedbackEntry
                    Layout.fillWidth: true
                    iconName: "report"
                    title: "意見反饋"
                    subtitle: "報錯字、讀音、內容問題"
                    onActivated: feedbackSheet.show(3, "", "", true)
                }
                MenuEntry {
                    Layout.fillWidth: true
                    iconName: "storage"
                    title: "清除緩存"
                    subtitle: "清除搜索緩存等臨時數據，不影響學習進度"
                    showArrow: false
                    onActivated: vm.clearCache()
                }
                MenuEntry {
                    Layout.fillWidth: true
                    iconName: "update"
                    title: "檢查更新"
                    subtitle: "下載並安裝新版本"
                    onActivated: vm.openUpdate()
                }
                MenuEntry {
                    Layout.fillWidth: true
                    iconName: "info"
                    title: "關於"
                    subtitle: "澄禾 · 雙季 97 課家庭成長課程"
                    clickable: false
                    Text {
                        text: vm.versionText
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.bodySmall
                        textFormat: Text.PlainText
                    }
                }
            }

            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: "學習進度、實踐筆記與 7 天打卡只保存在這臺設備，不會上傳，也不會自動同步到別的設備；如需自己留存一份，可在「我的 → 我的筆記」裏主動導出本機文件（App 不提供雲端恢復或一鍵換機）。"
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.caption
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }

            Item { implicitHeight: 10 }
        }
    }
}
