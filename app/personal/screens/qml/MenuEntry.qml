import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One entry of a menu card: an icon, a title over a subtitle, and at the
// right a forward arrow or the entry's own control. An entry that acts is
// reached by Tab and activated by a tap, Enter or Space.
Item {
    id: entry
    required property string iconName
    required property string title
    property string subtitle: ""
    property color tint: Theme.color.primary
    property color titleColor: Theme.color.onSurface
    property bool clickable: true
    property bool showArrow: clickable
    default property alias trailing: trailingRow.data
    signal activated()

    implicitHeight: Math.max(56, textColumn.implicitHeight + 20)
    implicitWidth: 240
    activeFocusOnTab: clickable
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.focusable: clickable
    Accessible.onPressAction: if (clickable) activated()
    Keys.onReturnPressed: if (clickable) activated()
    Keys.onEnterPressed: if (clickable) activated()
    Keys.onSpacePressed: if (clickable) activated()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.color.onSurface
        opacity: tap.pressed ? 0.1 : (hover.hovered && entry.clickable ? 0.05 : 0)
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 14
        QvIcon {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            name: entry.iconName
            color: entry.tint
        }
        Column {
            id: textColumn
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: entry.title
                color: entry.titleColor
                font.pixelSize: Theme.type.body
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                visible: entry.subtitle !== ""
                text: entry.subtitle
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.bodySmall
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        Row {
            id: trailingRow
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            visible: children.length > 0
        }
        QvIcon {
            visible: entry.showArrow
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            name: "chevron_right"
            color: Theme.color.onSurfaceVariant
        }
    }
    TapHandler { id: tap; enabled: entry.clickable; onTapped: entry.activated() }
    HoverHandler { id: hover; enabled: entry.clickable; cursorShape: Qt.PointingHandCursor }
    FocusRing { shown: entry.clickable && entry.activeFocus; ringRadius: 12 }
}
