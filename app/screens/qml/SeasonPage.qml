import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel

// One season: its figures, then each phase with a grid of its weeks.
PageScaffold {
    id: page
    property string seasonId
    title: season.title
    SeasonViewModel { id: season; seasonId: page.seasonId }
    StackView.onActivated: season.rebuild()

    actions: [
        // The course search opens from here once it exists.
        QvIconButton { iconName: "search"; tip: "搜索課程" }
    ]

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            width: Math.min(scroller.availableWidth - 32, 760)
            x: (scroller.availableWidth - width) / 2
            spacing: 14

            Item { implicitHeight: 2 }

            QvCard {
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    Text {
                        Layout.fillWidth: true
                        text: season.subtitle
                        color: Theme.color.onSurface
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    RingStat {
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

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: section.name
                                color: Theme.color.onSurface
                                font.pixelSize: 22
                                font.weight: Font.Bold
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: section.sub
                                color: Theme.color.onSurfaceVariant
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                        }
                        Rectangle {
                            Layout.alignment: Qt.AlignVCenter
                            implicitWidth: pill.implicitWidth + 20
                            implicitHeight: pill.implicitHeight + 8
                            radius: height / 2
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.color.outlineVariant
                            Text {
                                id: pill
                                anchors.centerIn: parent
                                text: section.pillText
                                color: Theme.color.onSurfaceVariant
                                font.pixelSize: 12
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
                                seasonColor: season.seasonColor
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
