import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// One courseware line as the slide card's renderer classified it (a paraRow).
// Only the line's own kind of item is built: a long lesson has hundreds of
// lines, and building every kind for each one made scrolling stutter.
Item {
    id: para
    required property var row
    readonly property string kind: row.kind
    implicitHeight: kind === "none" ? 0 : body.height + row.gapAbove + row.gapBelow
    visible: kind !== "none"

    Loader {
        id: body
        y: para.row.gapAbove
        width: para.width
        height: kind === "image" ? Math.min(360, Math.round(width * 9 / 16))
              : kind === "gap" || !item ? 0
              : Math.max(kind === "heading" ? 15 : 0, item.implicitHeight)
        sourceComponent: kind === "image" ? imageLine
                       : kind === "table" ? tableLine
                       : kind === "heading" ? headingLine
                       : kind === "bullet" ? bulletLine
                       : kind === "text" ? textLine
                       : null
    }

    Component {
        id: imageLine
        Image {
            source: para.row.image
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            clip: true
            Accessible.role: Accessible.Graphic
        }
    }

    // The first cell takes 2 shares of the width, every further cell 3;
    // the row is as tall as its tallest cell.
    Component {
        id: tableLine
        RowLayout {
            id: tableRow
            spacing: 0
            readonly property int shares: Math.max(1, para.row.cells.length * 3 - 1)
            Repeater {
                model: para.row.cells
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    Layout.preferredWidth: tableRow.width * (index === 0 ? 2 : 3) / tableRow.shares
                    Layout.fillHeight: true
                    implicitHeight: cellText.implicitHeight + 8
                    color: para.row.header ? Qt.alpha(Theme.color.primary, 0.08) : "transparent"
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 1
                        color: Qt.alpha(Theme.color.outlineVariant, 0.4)
                    }
                    LessonText {
                        id: cellText
                        x: 6
                        y: 4
                        width: parent.width - 12
                        text: parent.modelData
                        font.pixelSize: 13
                        font.weight: para.row.weight
                    }
                }
            }
        }
    }

    Component {
        id: headingLine
        Row {
            spacing: 8
            Rectangle { width: 3; height: 15; color: Theme.color.primary; anchors.verticalCenter: parent.verticalCenter }
            LessonText {
                id: heading
                width: parent.width - 11
                text: para.row.text
                font.pixelSize: 16
                font.weight: Font.ExtraBold
            }
        }
    }

    Component {
        id: bulletLine
        Row {
            Text {
                id: mark
                text: para.row.mark
                color: Theme.color.primary
                font.pixelSize: 15
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            LessonText {
                width: parent.width - mark.width
                text: para.row.text
                font.pixelSize: para.row.size
                font.weight: para.row.weight
            }
        }
    }

    Component {
        id: textLine
        LessonText {
            text: para.row.text
            font.pixelSize: para.row.size
            font.weight: para.row.weight
            color: para.row.lead ? Theme.color.onSurface : Qt.alpha(Theme.color.onSurface, 0.92)
        }
    }
}
