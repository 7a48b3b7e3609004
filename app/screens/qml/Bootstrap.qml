import QtQuick

Item {
    Text { anchors.centerIn: parent; text: "澄禾" }
}
