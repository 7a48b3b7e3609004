import QtQuick
import Quorvel
import Quorvel.Ui

// One camera or screen of the class, its name under it. Reached with Tab like
// the rest of the page; read out by the participant's name.
Item {
    id: tile
    required property string trackSid
    required property string label
    required property string accessibleName
    required property bool local
    // Asked to feed the view the frames of its track.
    signal bindRequested(RoomVideoView view)

    implicitHeight: screen.height + 6 + nameText.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Graphic
    Accessible.name: accessibleName
    Accessible.focusable: true

    Rectangle {
        id: screen
        width: parent.width
        height: Math.round(width * 9 / 16)
        radius: 10
        color: Theme.color.surfaceContainerHighest
        clip: true
        Text {
            anchors.centerIn: parent
            visible: !video.hasFrame
            text: "等待畫面…"
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.bodySmall
            textFormat: Text.PlainText
        }
        RoomVideoView {
            id: video
            objectName: "videoView"
            anchors.fill: parent
            trackSid: tile.trackSid
            onTrackSidChanged: tile.bindRequested(video)
            Component.onCompleted: tile.bindRequested(video)
        }
        FocusRing {
            shown: tile.activeFocus
            ringRadius: screen.radius
        }
    }
    Text {
        id: nameText
        anchors.top: screen.bottom
        anchors.topMargin: 6
        width: parent.width
        text: tile.label
        color: tile.local ? Theme.color.primary : Theme.color.onSurface
        font.pixelSize: Theme.type.label
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
