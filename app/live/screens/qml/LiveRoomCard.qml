import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One class of the room list: the broadcast icon, title and time, and at the
// end the replay or reminder button, or the status.
QvCard {
    id: card
    required property int index
    required property string classId
    required property string title
    required property string subtitle
    required property bool live
    required property string trailing
    required property string actionLabel
    required property string actionIcon
    required property bool actionEnabled
    required property string statusLabel
    required property string hostNote
    required property string accessibleName
    signal activated()
    signal action()

    clickable: true
    padding: 14
    Accessible.name: accessibleName
    onClicked: activated()

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        QvIcon {
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            Layout.alignment: Qt.AlignVCenter
            name: "broadcast"
            color: card.live ? Theme.color.error : Theme.color.primary
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            Text {
                width: parent.width
                text: card.title
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.title
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: card.subtitle
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.bodySmall
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        QvButton {
            visible: card.trailing !== "status"
            Layout.alignment: Qt.AlignVCenter
            kind: "text"
            iconName: card.actionIcon
            text: card.actionLabel
            enabled: card.actionEnabled
            onClicked: card.action()
        }
        Column {
            visible: card.trailing === "status"
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                anchors.right: parent.right
                text: card.statusLabel
                color: card.live ? Theme.color.error : Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.label
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
            Text {
                anchors.right: parent.right
                visible: card.hostNote.length > 0
                text: card.hostNote
                color: Theme.color.outline
                font.pixelSize: Theme.type.caption
                textFormat: Text.PlainText
            }
        }
    }
}
