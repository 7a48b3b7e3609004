import QtQuick
import QtQuick.Layouts
import Quorvel
import Quorvel.Ui

// The season's check-ins looked back on, on review lessons.
Rectangle {
    id: review
    property var card   // a reviewCard
    property var host
    // Fixed pale green in both themes, so its text is dark in both.
    color: "#E9F5EE"
    radius: Theme.cardRadius
    implicitHeight: column.implicitHeight + 32
    Column {
        id: column
        x: 16; y: 16
        width: parent.width - 32
        spacing: 0
        SectionTag { width: parent.width; label: "本季打卡回顧（來自你的每週動作）"; tint: "#2E7D4F" }
        Item { width: 1; height: 12 }
        Row {
            width: parent.width
            Repeater {
                model: [[review.card.bloomed, "已盛放(打卡≥5天)"], [review.card.learned, "已學完"], [review.card.total, "累計打卡天數"]]
                delegate: Column {
                    required property var modelData
                    width: column.width / 3
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: parent.modelData[0]; color: "#2E7D4F"; font.pixelSize: 22; font.weight: Font.ExtraBold }
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: parent.modelData[1]; color: "#3B3A36"; font.pixelSize: 11 }
                }
            }
        }
        Item { width: 1; height: 8 }
        Rectangle {
            width: parent.width
            visible: review.card.triggers.length > 0
            height: visible ? triggers.implicitHeight + 20 : 0
            radius: 10
            color: Qt.alpha("white", 0.65)
            Text {
                id: triggers
                x: 10; y: 10
                width: parent.width - 20
                text: review.card.triggers
                color: "#2E7D4F"
                font.pixelSize: 13
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        Item { width: 1; height: 8 }
        Text {
            width: parent.width
            text: "這季你在「本週動作」上留下的每一次記錄，都是覆盤的原料——今天的課就是把它們連成你自己的故事。"
            color: "#4A4740"
            font.pixelSize: 13
            lineHeight: 1.6
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
