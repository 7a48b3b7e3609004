import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// A question for the family table.
QvCard {
    id: talkCard
    property string talk
    spacing: 10
    SectionTag { Layout.fillWidth: true; label: "飯桌對話題（選做）"; tint: "#C05F3C" }
    LessonText { Layout.fillWidth: true; text: talkCard.talk; font.pixelSize: 14 }
}
