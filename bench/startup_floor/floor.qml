import QtQuick

Rectangle {
    color: "#F6F2EA"
    Text {
        anchors.centerIn: parent
        text: "澄禾 · 家庭成長課程"
        font.pixelSize: 24
    }
}
