import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// Loading view, then the application root, or the one-line error view.
Item {
    id: root
    BootstrapState { id: boot }

    Loader {
        anchors.fill: parent
        sourceComponent: boot.status === BootstrapState.Ready ? appRoot
                       : boot.status === BootstrapState.Failed ? failed : loading
    }
    Component {
        id: loading
        Rectangle {
            color: "#FFFFFF"
            BusyIndicator { anchors.centerIn: parent; running: true }
        }
    }
    Component {
        id: failed
        Rectangle {
            color: "#FFFFFF"
            Text {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                text: boot.errorText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                font.pixelSize: Theme.type.bodyLarge
            }
        }
    }
    Component {
        id: appRoot
        QuorvelApp {}
    }
}
