import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The lens on the week's theme.
QvCard {
    id: eye
    property var card   // an extrasCard
    spacing: 10
    SectionTag { Layout.fillWidth: true; label: eye.card.eyeTag; tint: Theme.color.tertiary }
    LessonText { Layout.fillWidth: true; text: eye.card.eyeText; font.pixelSize: 14 }
}
