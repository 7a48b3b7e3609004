import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// "選擇頭像": ten avatars, five to a row. Tapping one closes the sheet with
// its index; closing it any other way chooses nothing.
BottomSheet {
    id: sheet
    objectName: "avatarPickerSheet"
    property var model
    signal chosen(int index)
    // Keyboard focus goes back where it was when the sheet closes.
    property Item _returnFocus: null
    onAboutToShow: _returnFocus = parent ? parent.Window.activeFocusItem : null
    onClosed: if (_returnFocus) _returnFocus.forceActiveFocus(Qt.TabFocusReason)

    ColumnLayout {
        width: parent.width
        spacing: 10
        Text {
            text: "選擇頭像"
            color: Theme.color.onSurface
            font.pixelSize: Theme.type.sheetTitle
            font.weight: Font.ExtraBold
        }
        Text {
            Layout.fillWidth: true
            text: "點選一個代表你的形象，只保存在本機"
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.bodySmall
            wrapMode: Text.Wrap
        }
        GridLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            columns: 5
            rowSpacing: 16
            columnSpacing: 8
            Repeater {
                model: sheet.model
                delegate: Item {
                    id: cell
                    objectName: "avatar" + index
                    required property int index
                    required property color discColor
                    required property string iconName
                    required property bool current
                    required property string accessibleName
                    Layout.fillWidth: true
                    implicitHeight: 60
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: accessibleName
                    Accessible.focusable: true
                    Accessible.onPressAction: pick()
                    Keys.onReturnPressed: pick()
                    Keys.onEnterPressed: pick()
                    Keys.onSpacePressed: pick()
                    function pick() { sheet.close(); sheet.chosen(index) }
                    AvatarDisc {
                        id: disc
                        anchors.centerIn: parent
                        discRadius: 26
                        discColor: cell.discColor
                        iconName: cell.iconName
                        ringed: cell.current
                        FocusRing { shown: cell.activeFocus; ringRadius: 26 }
                    }
                    TapHandler { onTapped: cell.pick() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }
}
