import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// One class: its name, time and status, and the room the service hands out.
PageScaffold {
    id: page
    required property string classId
    required property bool isHost
    required property string scheduledAt
    required property bool hasScheduledAt
    required property string status

    LiveClassViewModel {
        id: lesson
        classId: page.classId
        title: page.title
        isHost: page.isHost
        scheduledAt: page.scheduledAt
        hasScheduledAt: page.hasScheduledAt
        status: page.status
    }
    Component.onCompleted: lesson.enter()

    ColumnLayout {
        width: Math.min(parent.width - 32, 600)
        x: (parent.width - width) / 2
        y: 12
        spacing: 14

        QvCard {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                objectName: "classTitle"
                text: page.title
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.headline
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: lesson.timeText + "　" + lesson.statusText
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.body
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }

        QvCard {
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                BusyIndicator {
                    visible: lesson.state === "fetching" || lesson.state === "connecting"
                    running: visible
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                }
                Text {
                    Layout.fillWidth: true
                    objectName: "stateText"
                    text: lesson.stateText
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
            GridLayout {
                visible: lesson.state === "granted"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 6
                Text {
                    text: "房間地址"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.label
                }
                Text {
                    Layout.fillWidth: true
                    objectName: "roomAddress"
                    text: lesson.roomAddress
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                }
                Text {
                    text: "通行證"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.label
                }
                Text {
                    Layout.fillWidth: true
                    objectName: "tokenKind"
                    text: lesson.tokenKind
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                    textFormat: Text.PlainText
                }
            }
            Text {
                Layout.fillWidth: true
                visible: lesson.state === "joined"
                objectName: "presenceText"
                text: lesson.presenceText + "　" + lesson.qualityText
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.body
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                visible: !lesson.liveVideoAvailable
                objectName: "liveVideoText"
                text: lesson.liveVideoText
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.body
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            QvButton {
                visible: lesson.canRetry
                kind: "tonal"
                text: "重新取得"
                onClicked: lesson.enter()
            }
        }

        // The cameras and screens of the class, two abreast where there is room.
        QvCard {
            Layout.fillWidth: true
            visible: lesson.state === "joined" && tiles.count > 0
            GridLayout {
                id: videoGrid
                Layout.fillWidth: true
                columns: width >= 480 ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    id: tiles
                    model: lesson.videoTiles
                    delegate: VideoTile {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        onBindRequested: (view) => lesson.bindVideo(view)
                    }
                }
            }
        }
    }
}
