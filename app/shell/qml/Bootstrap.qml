import QtQuick
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui
import Quorvel.Course

// Loading view, then the application root, or the error view with what can
// be done about it.
FocusScope {
    id: root
    focus: true  // keys reach the view's first control at once
    BootstrapState { id: boot }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: boot.status === BootstrapState.Ready ? appRoot
                       : boot.status === BootstrapState.Failed ? failed : loading
    }
    Component {
        id: loading
        Rectangle {
            color: Theme.pageBackground
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 16
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: true
                    Accessible.name: "正在加載"
                }
                Text {
                    width: parent.width
                    visible: boot.loginSlow
                    text: boot.waitText
                    color: Theme.color.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.type.bodyLarge
                }
                Text {
                    width: parent.width
                    visible: boot.loginSlow
                    text: boot.waitHint
                    color: Theme.color.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.type.body
                }
                QvButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: boot.loginSlow
                    focus: visible
                    kind: "tonal"
                    text: boot.offlineLabel
                    onClicked: boot.goOffline()
                }
            }
        }
    }
    Component {
        id: failed
        Rectangle {
            color: Theme.pageBackground
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                spacing: 16
                Text {
                    width: parent.width
                    text: boot.errorText
                    color: Theme.color.onSurface
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.type.bodyLarge
                }
                Text {
                    width: parent.width
                    visible: text.length > 0
                    text: boot.noticeText
                    color: Theme.color.onSurfaceVariant
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.type.body
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    QvButton {
                        focus: true
                        kind: boot.canSetAside ? "outlined" : "filled"
                        text: boot.retryLabel
                        onClicked: boot.retry()
                    }
                    QvButton {
                        visible: boot.canSetAside
                        kind: "filled"
                        text: boot.setAsideLabel
                        onClicked: boot.setAsideAndRestart()
                    }
                }
            }
        }
    }
    Component {
        id: appRoot
        QuorvelApp {}
    }
}
