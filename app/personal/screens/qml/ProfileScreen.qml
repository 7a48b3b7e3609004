import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// "我的": the avatar, the learning figures, my notes, settings and logging out.
PageScaffold {
    id: page
    title: "我的"
    ProfileViewModel { id: vm }
    // Back from the settings or my notes: the figures of now.
    StackView.onActivated: vm.rebuild()

    actions: [
        QvIconButton { iconName: "settings"; tip: "設置"; onClicked: vm.openSettings() }
    ]

    AvatarPickerSheet {
        id: picker
        model: vm.avatars
        onChosen: (index) => vm.chooseAvatar(index)
    }
    NoticeDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        title: "退出登錄"
        paragraphs: [
            "退出登錄只會清除這臺設備上的登錄身份；你的學習進度、實踐筆記和打卡記錄仍然保留在這臺設備上。",
            "這些內容不會自動同步到別的設備。換手機或重裝前，可在「我的筆記」裏主動導出一份可讀文本自己留存；本 App 不提供雲端恢復或一鍵換機。",
            "是否保留本機上的學習進度和筆記？"
        ]
        leftText: "清除全部"
        leftAccent: Theme.color.error
        rightText: "保留個人內容"
        onLeftChosen: vm.logout(true)
        onRightChosen: vm.logout(false)
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: vm.loading
        running: vm.loading
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        visible: !vm.loading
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
                spacing: 16
                Item {
                    id: avatarButton
                    objectName: "avatarButton"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 80
                    implicitHeight: 80
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: "更換頭像"
                    Accessible.focusable: true
                    Accessible.onPressAction: picker.open()
                    Keys.onReturnPressed: picker.open()
                    Keys.onEnterPressed: picker.open()
                    Keys.onSpacePressed: picker.open()
                    AvatarDisc {
                        anchors.fill: parent
                        discRadius: 40
                        discColor: vm.avatarColor
                        iconName: vm.avatarIcon
                    }
                    Rectangle {
                        width: 26
                        height: 26
                        radius: 13
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.rightMargin: -2
                        anchors.bottomMargin: -2
                        color: Theme.color.primary
                        border.width: 2
                        border.color: Theme.cardFill
                        QvIcon {
                            anchors.centerIn: parent
                            width: 14
                            height: 14
                            name: "edit"
                            color: Theme.color.onPrimary
                        }
                    }
                    TapHandler { onTapped: picker.open() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    FocusRing { shown: avatarButton.activeFocus; ringRadius: 40 }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: [
                            { value: vm.completed, label: "已完成課程" },
                            { value: vm.streak, label: "連續學習天數" },
                            { value: vm.noteCount, label: "實踐筆記" }
                        ]
                        delegate: Column {
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 4
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + " " + modelData.value
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.value
                                color: Theme.color.primary
                                font.pixelSize: Theme.type.headline
                                font.weight: Font.ExtraBold
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.label
                                color: Theme.color.onSurfaceVariant
                                font.pixelSize: Theme.type.bodySmall
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardOutline }
                RowLayout {
                    spacing: 8
                    QvIcon { Layout.preferredWidth: 18; Layout.preferredHeight: 18; name: "calendar"; color: Theme.color.primary }
                    Text {
                        text: vm.weekLine
                        color: Theme.color.onSurface
                        font.pixelSize: Theme.type.body
                    }
                }
            }

            QvCard {
                Layout.fillWidth: true
                padding: 6
                MenuEntry {
                    Layout.fillWidth: true
                    iconName: "book"
                    title: "我的筆記"
                    subtitle: "實踐筆記與 7 天打卡都在這裏，可自行導出到本機文件"
                    onActivated: vm.openNotes()
                }
            }

            QvCard {
                Layout.fillWidth: true
                padding: 6
                MenuEntry {
                    Layout.fillWidth: true
                    iconName: "logout"
                    title: "退出登錄"
                    subtitle: "清除本機的登錄身份"
                    tint: Theme.color.error
                    titleColor: Theme.color.error
                    showArrow: false
                    enabled: !vm.loggingOut
                    onActivated: logoutDialog.open()
                }
            }

            Item { implicitHeight: 10 }
        }
    }
}
