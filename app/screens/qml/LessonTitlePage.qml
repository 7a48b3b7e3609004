import QtQuick
import QtQuick.Layouts
import Quorvel

// Stands in for the lesson screen until it exists: the lesson's number and
// title, nothing more.
PageScaffold {
    id: page
    required property string seasonId
    required property int week
    required property string heading
    required property string lessonTitle
    title: heading

    Text {
        anchors.fill: parent
        anchors.margins: 24
        text: page.lessonTitle
        color: Theme.color.onSurface
        font.pixelSize: Theme.type.headline
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
