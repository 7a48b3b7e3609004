import QtQuick
import QtQuick.Layouts
import Quorvel

// One courseware line as the slide card's renderer classified it (a paraRow).
Item {
    id: para
    required property var row
    readonly property string kind: row.kind
    implicitHeight: kind === "none" ? 0 : body.implicitHeight + row.gapAbove + row.gapBelow
    visible: kind !== "none"

    Item {
        id: body
        y: para.row.gapAbove
        width: para.width
        implicitHeight: kind === "gap" ? 0
                      : kind === "image" ? image.height
                      : kind === "table" ? tableRow.implicitHeight
                      : kind === "heading" ? Math.max(15, heading.implicitHeight)
                      : kind === "bullet" ? bullet.implicitHeight
                      : plain.implicitHeight

        Image {
            id: image
            visible: kind === "image"
            width: parent.width
            height: visible ? Math.min(360, Math.round(width * 9 / 16)) : 0
            source: visible ? para.row.image : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            clip: true
            Accessible.role: Accessible.Graphic
        }

        // The first cell takes 2 shares of the width, every further cell 3;
        // the row is as tall as its tallest cell.
        RowLayout {
            id: tableRow
            visible: kind === "table"
            width: parent.width
            spacing: 0
            readonly property int shares: Math.max(1, para.row.cells.length * 3 - 1)
            Repeater {
                model: tableRow.visible ? para.row.cells : []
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

        Row {
            visible: kind === "heading"
            spacing: 8
            width: parent.width
            Rectangle { width: 3; height: 15; color: Theme.color.primary; anchors.verticalCenter: parent.verticalCenter }
            LessonText {
                id: heading
                width: parent.width - 11
                text: kind === "heading" ? para.row.text : ""
                font.pixelSize: 16
                font.weight: Font.ExtraBold
            }
        }

        Row {
            id: bullet
            visible: kind === "bullet"
            width: parent.width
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
                text: kind === "bullet" ? para.row.text : ""
                font.pixelSize: para.row.size
                font.weight: para.row.weight
            }
        }

        LessonText {
            id: plain
            visible: kind === "text"
            width: parent.width
            text: kind === "text" ? para.row.text : ""
            font.pixelSize: para.row.size
            font.weight: para.row.weight
            color: para.row.lead ? Theme.color.onSurface : Qt.alpha(Theme.color.onSurface, 0.92)
        }
    }
}
