import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The closing card of an adapted lesson: the deep-reading controls (the
// recordings attach them to `controls`), the principle text with the common
// misconceptions, and the lesson's courseware pages, each folded.
Rectangle {
    id: folded
    property var card   // a foldedCard
    property var host
    // The deep-reading controls row; empty until the recordings fill it.
    property alias controls: controlsSlot.data
    color: Theme.cardFill
    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardOutline
    clip: true
    implicitHeight: column.implicitHeight + 8

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
        Item {
            id: controlsSlot
            Layout.fillWidth: true
            Layout.leftMargin: 18
            // The page's "read from here" button rises in the card's top right
            // corner under the pointer: the controls' stop and voice buttons
            // stay clear of it.
            Layout.rightMargin: 56
            Layout.topMargin: 8
            implicitHeight: childrenRect.height
        }
        ExpandableRow {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 4
            title: "深入閱讀 · 原理全文與誤區"
            titleColor: Theme.color.primary
            titleSize: 14
            expanded: folded.host ? folded.host.isOpen("deep") : false
            onExpandedChanged: if (folded.host) folded.host.setOpen("deep", expanded)
            ParasColumn { Layout.fillWidth: true; rows: folded.card.needToKnow }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 10
                visible: folded.card.hasMisconceptions
                text: "常見誤區"
                color: Theme.color.tertiary
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            ParasColumn { Layout.fillWidth: true; Layout.bottomMargin: 16; visible: folded.card.hasMisconceptions; rows: folded.card.misconceptions }
        }
        ExpandableRow {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.bottomMargin: 4
            title: folded.card.pagesTitle
            titleColor: Theme.color.onSurfaceVariant
            titleSize: 14
            expanded: folded.host ? folded.host.isOpen("pages") : false
            onExpandedChanged: if (folded.host) folded.host.setOpen("pages", expanded)
            Repeater {
                model: folded.card.pages
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    spacing: 4
                    Text {
                        text: parent.modelData.heading
                        color: Theme.color.onSurfaceVariant
                        font.pixelSize: 12
                        font.weight: Font.ExtraBold
                        textFormat: Text.PlainText
                    }
                    ParasColumn { Layout.fillWidth: true; rows: parent.modelData.paras }
                }
            }
        }
    }
}
