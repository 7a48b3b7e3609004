import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The course search, full screen: the query field in the title bar, hint chips
// while it is blank, the hits as the learner types. A hit opens its lesson in
// this page's place.
Rectangle {
    id: page
    color: Theme.pageBackground

    CourseSearchViewModel {
        id: search
        onFocusRequested: field.forceActiveFocus()
    }
    Component.onCompleted: {
        search.onScreen = true
        field.forceActiveFocus()
    }
    StackView.onDeactivating: search.onScreen = false
    StackView.onActivated: {
        search.rebuild()
        field.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 4
            QvButton {
                kind: "text"
                text: "←"
                accent: Theme.color.onSurface
                Accessible.name: "返回"
                ToolTip.text: "返回（Esc）"
                onClicked: Navigator.pop()
            }
            QvTextField {
                id: field
                Layout.fillWidth: true
                text: search.query
                onTextChanged: search.query = text
                placeholderText: "搜索課件正文與講師備註"
            }
            QvIconButton {
                visible: search.showClear
                iconName: "close"
                tip: "清除"
                onClicked: {
                    search.clear()
                    field.forceActiveFocus()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Hints while the query is blank.
            Column {
                visible: search.showHints
                width: Math.min(parent.width - 32, 600)
                x: (parent.width - width) / 2
                y: 16
                spacing: 12
                Text {
                    text: "試試這些關鍵詞"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.body
                    font.weight: Font.DemiBold
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: search.hints
                        delegate: QvChip {
                            required property string modelData
                            text: modelData
                            onClicked: search.useHint(modelData)
                        }
                    }
                }
            }

            Text {
                visible: search.showNoHits
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 600)
                horizontalAlignment: Text.AlignHCenter
                text: "沒有找到相關內容，換個詞試試"
                color: Theme.color.onSurfaceVariant
                font.pixelSize: Theme.type.body
                wrapMode: Text.Wrap
            }

            ListView {
                id: results
                visible: !search.showHints && !search.showNoHits
                anchors.fill: parent
                anchors.topMargin: 4
                clip: true
                spacing: 8
                model: search.results
                reuseItems: false
                ScrollBar.vertical: ScrollBar {}
                footer: Item { height: 16 }
                delegate: Item {
                    id: slot
                    required property int index
                    required property string title
                    required property string line
                    required property bool done
                    required property string accessibleName
                    width: results.width
                    implicitHeight: hit.implicitHeight
                    QvCard {
                        id: hit
                        width: Math.min(slot.width - 32, 600)
                        x: (slot.width - width) / 2
                        padding: 14
                        clickable: true
                        Accessible.name: slot.accessibleName
                        onClicked: search.open(slot.index)
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Text {
                                    Layout.fillWidth: true
                                    text: slot.title
                                    color: Theme.color.onSurface
                                    font.pixelSize: Theme.type.bodyLarge
                                    font.weight: Font.Bold
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: slot.line
                                    color: Theme.color.onSurfaceVariant
                                    font.pixelSize: Theme.type.bodySmall
                                    lineHeight: 1.3
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                }
                            }
                            QvIcon {
                                visible: slot.done
                                name: "check_circle"
                                color: Theme.color.primary
                                width: 20
                                height: 20
                                Accessible.role: Accessible.StaticText
                                Accessible.name: "已完成"
                            }
                        }
                    }
                }
            }
        }
    }
}
