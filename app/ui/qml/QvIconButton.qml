import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvel

// A round icon-only button with a tooltip, for title bars.
T.Button {
    id: control
    property string iconName
    property string tip
    property color tint: Theme.color.onSurfaceVariant
    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: tip
    Keys.onReturnPressed: click()
    Keys.onEnterPressed: click()
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip

    contentItem: Item {
        QvIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: control.iconName
            color: control.enabled ? control.tint : Qt.alpha(Theme.color.onSurface, 0.38)
        }
    }
    background: Rectangle {
        radius: width / 2
        color: control.tint
        opacity: control.pressed ? 0.12 : (control.hovered ? 0.08 : 0)
    }
    FocusRing { shown: control.visualFocus; ringRadius: width / 2 }
}
