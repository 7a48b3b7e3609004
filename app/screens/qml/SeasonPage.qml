import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// One season: its figures, then each phase with a grid of its weeks.
PageScaffold {
    id: page
    required property string seasonId
    title: season.title
    SeasonViewModel { id: season; seasonId: page.seasonId }
    StackView.onActivated: season.rebuild()

    actions: [
        QvIconButton { iconName: "search"; tip: "搜索課程"; onClicked: CourseNavigation.openSearch() }
    ]

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        // Tab goes to the controls inside, not to the scroller.
        focusPolicy: Qt.NoFocus

        ColumnLayout {
            width: Math.min(scroller.availableWidth - 32, 600)
            x: (scroller.availableWidth - width) / 2
            spacing: 14

            Item { implicitHeight: 2 }

            // Positioners rather than nested layouts, so wrapped text makes room.
            QvCard {
                Layout.fillWidth: true
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(subtitle.implicitHeight, seasonRing.height)
                    Text {
                        id: subtitle
                        anchors { left: parent.left; right: seasonRing.left; rightMargin: 16; verticalCenter: parent.verticalCenter }
                        text: season.subtitle
                        color: Theme.color.onSurface
                        font.pixelSize: Theme.type.title
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    RingStat {
                        id: seasonRing
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        size: 64
                        value: season.ratio
                        caption: season.percentText
                    }
                }
            }

            Repeater {
                model: season.phases
                delegate: ColumnLayout {
                    id: section
                    required property string name
                    required property string sub
                    required property string pillText
                    required property var weeks
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    spacing: 10

                    Item {
                        Layout.fillWidth: true
                        implicitHeight: Math.max(phaseTitle.implicitHeight, pillBox.height)
                        Column {
                            id: phaseTitle
                            anchors { left: parent.left; right: pillBox.left; rightMargin: 12 }
                            spacing: 2
                            Text {
                                width: parent.width
                                text: section.name
                                color: Theme.color.onSurface
                                font.pixelSize: Theme.type.headline
                                font.weight: Font.Bold
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                            Text {
                                width: parent.width
                                visible: text.length > 0
                                text: section.sub
                                color: Theme.color.onSurfaceVariant
                                font.pixelSize: Theme.type.label
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                        }
                        Rectangle {
                            id: pillBox
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            width: pill.implicitWidth + 20
                            height: pill.implicitHeight + 8
                            radius: height / 2
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.color.outlineVariant
                            Text {
                                id: pill
                                anchors.centerIn: parent
                                text: section.pillText
                                color: Theme.color.onSurfaceVariant
                                font.pixelSize: Theme.type.label
                                font.weight: Font.DemiBold
                                textFormat: Text.PlainText
                            }
                        }
                    }

                    Grid {
                        id: grid
                        Layout.fillWidth: true
                        columns: 2
                        spacing: 10
                        readonly property real cellWidth: (width - spacing) / 2
                        Repeater {
                            model: section.weeks
                            delegate: WeekCard {
                                width: grid.cellWidth
                                height: grid.cellWidth / 1.45
                                onOpen: (week) => season.openWeek(week)
                            }
                        }
                    }
                }
            }

            Item { implicitHeight: 10 }
        }
    }
}
