import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The scene bank: search, season chips and "隨機一題" over the list of scenes;
// one tile open at a time with its judgement.
PageScaffold {
    id: page
    title: "此刻怎麼辦 · 場景庫"
    SceneBankViewModel {
        id: bank
        onDrawn: list.positionViewAtBeginning()
    }
    StackView.onActivated: bank.rebuild()

    Item {
        id: frame
        anchors.fill: parent

        ColumnLayout {
            id: head
            width: Math.min(frame.width - 32, 600)
            x: (frame.width - width) / 2
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                QvIcon {
                    name: "search"
                    width: 22
                    height: 22
                    color: Theme.color.onSurfaceVariant
                }
                QvTextField {
                    id: field
                    Layout.fillWidth: true
                    text: bank.query
                    onTextChanged: bank.query = text
                    placeholderText: "搜場景：飯桌、發脾氣、寫作業、手機…"
                }
                QvIconButton {
                    visible: bank.showClear
                    iconName: "close"
                    tip: "清除"
                    onClicked: {
                        bank.clearQuery()
                        field.forceActiveFocus()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: bank.filters
                    delegate: QvChip {
                        required property string label
                        required property string value
                        required property bool chosen
                        text: label
                        selected: chosen
                        Accessible.description: chosen ? "已選" : ""
                        onClicked: bank.filter = value
                    }
                }
                Item { Layout.fillWidth: true }
                QvButton {
                    kind: "text"
                    iconName: "shuffle"
                    text: "隨機一題"
                    onClicked: bank.drawRandom()
                }
            }

            Text {
                visible: bank.hasScenes
                text: bank.countText
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.bodySmall
            }
        }

        Item {
            anchors { top: head.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }

            Text {
                visible: !bank.hasScenes
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 600)
                horizontalAlignment: Text.AlignHCenter
                text: "本版本未打包場景庫數據，更新到新版 App 後即可使用。"
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.body
                wrapMode: Text.Wrap
            }

            Column {
                visible: bank.showNoMatch
                anchors.centerIn: parent
                spacing: 10
                QvIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "search_off"
                    width: 40
                    height: 40
                    color: Theme.color.onSurfaceVariant
                }
                Text {
                    text: "沒找到相關場景，換個詞試試"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.body
                }
            }

            ListView {
                id: list
                visible: bank.hasScenes && !bank.showNoMatch
                anchors.fill: parent
                clip: true
                spacing: 10
                model: bank.tiles
                ScrollBar.vertical: ScrollBar {}
                footer: Item { height: 16 }
                delegate: Item {
                    id: slot
                    required property string sceneId
                    required property string source
                    required property string scene
                    required property string situation
                    required property bool open
                    required property string arrowIcon
                    required property string accessibleName
                    width: list.width
                    implicitHeight: tile.implicitHeight
                    SceneTile {
                        id: tile
                        width: Math.min(slot.width - 32, 600)
                        x: (slot.width - width) / 2
                        sceneId: slot.sceneId
                        source: slot.source
                        scene: slot.scene
                        situation: slot.situation
                        open: slot.open
                        arrowIcon: slot.arrowIcon
                        accessibleName: slot.accessibleName
                        judgement: bank.judgement
                        onToggle: bank.toggle(slot.sceneId)
                        onCollapse: bank.collapse()
                        onOpenLesson: bank.openLesson(slot.sceneId)
                    }
                }
            }
        }
    }
}
