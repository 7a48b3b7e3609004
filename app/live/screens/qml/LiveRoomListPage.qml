import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The live classes offered to this learner: the cached list at once, then the
// service's. Pull down, the refresh button or F5 asks the service again.
PageScaffold {
    id: page
    title: rooms.title
    LiveRoomListViewModel { id: rooms }
    Component.onCompleted: rooms.start()

    actions: [
        QvIconButton { iconName: "refresh"; tip: "重新整理（F5）"; onClicked: rooms.refresh() }
    ]

    Shortcut {
        sequences: ["F5"]
        enabled: page.visible
        onActivated: rooms.refresh()
    }

    Item {
        anchors.fill: parent

        BusyIndicator {
            anchors.centerIn: parent
            running: rooms.state === "loading"
            visible: running
        }

        Text {
            objectName: "centerText"
            visible: rooms.state === "error" || rooms.state === "empty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            horizontalAlignment: Text.AlignHCenter
            text: rooms.centerText
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.body
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        ListView {
            id: list
            objectName: "roomList"
            visible: rooms.state === "list"
            width: Math.min(parent.width - 32, 640)
            height: parent.height
            x: (parent.width - width) / 2
            spacing: 10
            topMargin: 8
            bottomMargin: 16
            model: rooms.rooms
            boundsBehavior: Flickable.DragAndOvershootBounds
            // Pulled down past the top and let go: ask the service again.
            onDragEnded: if (verticalOvershoot < -64) rooms.refresh()

            header: Item {
                width: list.width
                height: rooms.busy || list.verticalOvershoot < -8 ? 28 : 0
                Text {
                    anchors.centerIn: parent
                    visible: parent.height > 0
                    text: rooms.busy ? "正在重新整理…" : "放開以重新整理"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                }
            }

            delegate: LiveRoomCard {
                width: list.width
                onActivated: rooms.activate(index)
                onAction: rooms.act(index)
            }
        }
    }
}
