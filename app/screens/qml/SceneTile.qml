import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One scene of the bank: a header that opens and closes it, and while open the
// judgement to practise with, "收起" and "去這一課".
Rectangle {
    id: tile
    property string sceneId
    property string source
    property string scene
    property string situation
    property bool open
    property string arrowIcon
    property string accessibleName
    property ChoiceJudgement judgement
    signal toggle()
    signal collapse()
    signal openLesson()

    color: Theme.cardFill
    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardOutline
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 10

        Item {
            id: header
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: tile.accessibleName
            Accessible.onPressAction: tile.toggle()
            Keys.onReturnPressed: tile.toggle()
            Keys.onEnterPressed: tile.toggle()
            Keys.onSpacePressed: tile.toggle()
            TapHandler { onTapped: tile.toggle() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            FocusRing { shown: header.activeFocus; ringRadius: 8 }

            RowLayout {
                id: headerRow
                width: parent.width
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: tile.source
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.caption
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: tile.scene
                        color: Theme.color.onSurface
                        font.pixelSize: Theme.type.bodyLarge
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Text {
                        visible: !tile.open
                        Layout.fillWidth: true
                        text: tile.situation
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: Theme.type.bodySmall
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                QvIcon {
                    Layout.alignment: Qt.AlignTop
                    name: tile.arrowIcon
                    width: 22
                    height: 22
                    color: Theme.color.onSurfaceVariant
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            active: tile.open
            visible: active
            sourceComponent: ChoiceCard {
                judgement: tile.judgement
            }
        }

        RowLayout {
            visible: tile.open
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            QvButton {
                kind: "text"
                text: "收起"
                onClicked: tile.collapse()
            }
            QvButton {
                kind: "tonal"
                iconName: "book"
                text: "去這一課"
                onClicked: tile.openLesson()
            }
        }
    }
}
