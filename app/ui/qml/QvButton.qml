import QtQuick
import QtQuick.Templates as T
import Quorvel

// The four button styles of the kit: "filled", "tonal", "outlined", "text".
T.Button {
    id: control
    property string kind: "filled"
    property string glyph: ""
    property string iconName: ""   // a QvIcon name, drawn before the text
    property color accent: Theme.color.primary

    readonly property color _fg: {
        if (!enabled) return Qt.alpha(Theme.color.onSurface, 0.38)
        if (kind === "filled") return Theme.color.onPrimary
        if (kind === "tonal") return Theme.color.onSecondaryContainer
        return accent
    }
    readonly property color _bg: {
        if (kind === "filled") return enabled ? accent : Qt.alpha(Theme.color.onSurface, 0.12)
        if (kind === "tonal") return enabled ? Theme.color.secondaryContainer : Qt.alpha(Theme.color.onSurface, 0.12)
        return "transparent"
    }

    implicitHeight: 40
    // From the label's own width, not the width it is given: a button laid out
    // at its implicit width would otherwise shrink with its elided label.
    implicitWidth: Math.max(64, (icon.visible ? icon.width + row.spacing : 0)
                            + (glyphText.visible ? glyphText.implicitWidth + row.spacing : 0)
                            + label.implicitWidth + leftPadding + rightPadding)
    leftPadding: kind === "text" ? 12 : 20
    rightPadding: leftPadding
    font.pixelSize: Theme.type.body
    font.weight: Font.DemiBold
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: click()
    Keys.onEnterPressed: click()

    // Icon and label stay together in the middle, also in a button wider than they are.
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 6
            anchors.centerIn: parent
            QvIcon {
                id: icon
                visible: control.iconName.length > 0
                name: control.iconName
                color: control._fg
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: glyphText
                visible: control.glyph.length > 0
                text: control.glyph
                color: control._fg
                font.pixelSize: Theme.type.title
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
            }
            Text {
                id: label
                text: control.text
                color: control._fg
                font: control.font
                elide: Text.ElideRight
                // Shrinks and elides only when the button is narrower than its label.
                width: Math.min(implicitWidth, control.availableWidth
                                - (icon.visible ? icon.width + row.spacing : 0)
                                - (glyphText.visible ? glyphText.implicitWidth + row.spacing : 0))
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: control._bg
        border.width: control.kind === "outlined" ? 1 : 0
        border.color: control.enabled ? Theme.color.outline : Qt.alpha(Theme.color.onSurface, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.kind === "filled" ? Theme.color.onPrimary : control.accent
            opacity: control.pressed ? 0.12 : (control.hovered ? 0.08 : 0)
        }
        FocusRing { shown: control.visualFocus; ringRadius: parent.radius }
    }
}
