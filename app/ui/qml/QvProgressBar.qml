import QtQuick
import QtQuick.Templates as T
import Quorvel

// A determinate progress bar in the theme's colours: the Basic style's own
// track is a light grey in both themes, glaring on a dark card.
T.ProgressBar {
    id: control
    implicitWidth: 200
    implicitHeight: 6

    background: Rectangle {
        implicitHeight: 6
        radius: 3
        color: Theme.color.surfaceContainerHighest
    }
    contentItem: Item {
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: Theme.color.primary
        }
    }
}
