import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The week's extras, folded: the cheat sheet, the lens and the table talk.
QvCard {
    id: extras
    property var card   // an extrasCard
    property var host
    padding: 12
    ExpandableRow {
        id: fold
        Layout.fillWidth: true
        title: "本週延伸 · 速查 / 栩岸之眼 / 對話題"
        titleSize: Theme.type.title
        expanded: extras.host ? extras.host.isOpen("extras") : false
        onExpandedChanged: if (extras.host) extras.host.setOpen("extras", expanded)
        CheatSheetCard { Layout.fillWidth: true; visible: extras.card.showCheatSheet; card: extras.card }
        EyeCard { Layout.fillWidth: true; visible: extras.card.showEye; card: extras.card }
        TalkCard { Layout.fillWidth: true; visible: extras.card.talk.length > 0; talk: extras.card.talk }
    }
}
