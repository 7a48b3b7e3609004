import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// "檢查更新": the running version, where the update stands, and what to know.
PageScaffold {
    id: page
    title: "檢查更新"
    UpdateViewModel { id: update }
    // The check starts once the page has been drawn.
    Component.onCompleted: Qt.callLater(update.start)

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            width: Math.min(scroller.availableWidth - 32, 600)
            x: (scroller.availableWidth - width) / 2
            spacing: 14

            Item { implicitHeight: 2 }

            QvCard {
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    QvIcon { name: "update"; color: Theme.color.primary; width: 28; height: 28 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            text: "當前版本"
                            color: Theme.color.onSurface
                            font.pixelSize: Theme.type.title
                            font.weight: Font.Bold
                        }
                        Text {
                            Layout.fillWidth: true
                            text: update.versionSubtitle
                            color: Theme.color.onSurfaceVariant
                            font.pixelSize: Theme.type.bodySmall
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }
                }
            }

            QvCard {
                id: status
                Layout.fillWidth: true
                // Tinted while something went wrong.
                color: update.isError ? Theme.color.errorContainer : Theme.cardFill
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    BusyIndicator {
                        visible: update.busy
                        running: update.busy
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                    QvIcon {
                        visible: !update.busy
                        name: update.phaseIcon
                        color: update.isError ? Theme.color.onErrorContainer : Theme.color.primary
                        width: 24
                        height: 24
                    }
                    Text {
                        Layout.fillWidth: true
                        text: update.phaseTitle
                        color: update.isError ? Theme.color.onErrorContainer : Theme.color.onSurface
                        font.pixelSize: Theme.type.title
                        font.weight: Font.Bold
                    }
                }
                Text {
                    Layout.fillWidth: true
                    visible: update.message !== ""
                    text: update.message
                    color: update.isError ? Theme.color.onErrorContainer : Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.body
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                QvProgressBar {
                    Layout.fillWidth: true
                    visible: update.showProgress
                    value: update.progress
                }
                Text {
                    visible: update.showProgress
                    text: update.percentText
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                }
                Text {
                    Layout.fillWidth: true
                    visible: update.notesText !== ""
                    text: update.notesText
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.bodySmall
                    lineHeight: 1.4
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                QvButton {
                    Layout.fillWidth: update.actionFilled
                    Layout.topMargin: 4
                    visible: update.hasAction
                    kind: update.actionFilled ? "filled" : "outlined"
                    iconName: update.actionIcon
                    text: update.actionText
                    onClicked: update.act()
                }
            }

            QvCard {
                Layout.fillWidth: true
                Text {
                    text: "關於自動更新"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.title
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    text: update.infoPoints
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.body
                    lineHeight: 1.6
                    wrapMode: Text.Wrap
                }
            }

            Item { implicitHeight: 10 }
        }
    }
}
