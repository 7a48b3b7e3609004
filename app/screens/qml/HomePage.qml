import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The first page: progress over the whole course and the way into everything.
PageScaffold {
    id: page
    title: "澄禾"
    titleSpacing: 0.5
    HomeViewModel { id: home }
    // Coming back from a pushed page shows the figures of now.
    StackView.onActivated: home.rebuild()

    leading: [
        Item {
            visible: home.hasLogo
            width: 52
            height: 48
            Image {
                x: 4   // with the bar's own margin, 12 before the logo
                width: 48
                height: 48
                source: home.logoSource
                sourceSize: Qt.size(96, 96)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
        }
    ]
    actions: [
        QvIconButton { iconName: "search"; tip: "搜索課程"; onClicked: CourseNavigation.openSearch() },
        QvIconButton { iconName: home.themeToggleIcon; tip: "切換深色模式"; onClicked: home.toggleThemeMode() }
    ]

    PunchSheet { id: punchSheet }
    Connections {
        target: home.weekly
        function onSheetRequested(seasonId, week) { punchSheet.openFor(seasonId, week) }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        // Tab goes to the controls inside, not to the scroller.
        focusPolicy: Qt.NoFocus

        ColumnLayout {
            id: list
            // Side margins of 16; on a wide window the column keeps a readable width.
            width: Math.min(scroller.availableWidth - 32, 600)
            x: (scroller.availableWidth - width) / 2
            spacing: 14

            Item { implicitHeight: 2 }

            // Hero. Positioners rather than nested layouts: a layout inside a
            // layout does not grow with text that wraps once it gets its width.
            QvCard {
                Layout.fillWidth: true
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(heroText.implicitHeight, heroRing.height)
                    Column {
                        id: heroText
                        anchors { left: parent.left; right: heroRing.left; rightMargin: 16 }
                        spacing: 8
                        Text {
                            width: parent.width
                            text: "澄禾成長營"
                            color: Theme.color.onSurface
                            font.pixelSize: Theme.type.headline
                            font.weight: Font.ExtraBold
                            wrapMode: Text.Wrap
                        }
                        Text {
                            width: parent.width
                            text: home.heroLine
                            color: Theme.color.onSurfaceVariant
                            font.pixelSize: Theme.type.body
                            lineHeight: 1.4
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                        Item { width: 1; height: 2 }
                        QvButton {
                            width: Math.min(implicitWidth, parent.width)
                            kind: "filled"
                            iconName: home.heroButtonIcon
                            text: home.heroButtonText
                            onClicked: home.openHero()
                        }
                    }
                    RingStat {
                        id: heroRing
                        anchors { right: parent.right; top: parent.top }
                        size: 86
                        value: home.ringValue
                        caption: home.ringCaption
                    }
                }
            }

            // Entry row.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                EntryTile {
                    Layout.fillWidth: true; Layout.preferredWidth: 1; iconName: "broadcast"; label: "直播課堂"
                    onActivated: home.openLiveRooms()
                }
                EntryTile {
                    Layout.fillWidth: true; Layout.preferredWidth: 1; iconName: "account"; label: "我的"
                    onActivated: home.openProfile()
                }
            }

            WeeklyPracticeCard {
                Layout.fillWidth: true
                model: home.weekly
            }

            // Other features' entries, as they registered them.
            Repeater {
                model: home.entries
                delegate: Loader {
                    required property url modelData
                    Layout.fillWidth: true
                    source: modelData
                }
            }

            SceneBankEntry {
                Layout.fillWidth: true
                visible: home.hasScenes
                line: home.sceneBankLine
                onClicked: CourseNavigation.openSceneBank()
            }

            Repeater {
                model: home.seasons
                delegate: SeasonCard {
                    Layout.fillWidth: true
                    onOpen: (seasonId) => home.openSeason(seasonId)
                }
            }

            // How to use
            QvCard {
                Layout.fillWidth: true
                Text {
                    text: "怎麼用"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.title
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    text: "· 每週一課，一次只聚焦一個小練習\n· 學完點「標記完成」，進度會累計\n· 實踐筆記與 7 天打卡只保存在本機，不會自動同步到別的設備\n· 在「我的 → 我的筆記」裏可以自己導出一份留存\n· 右上角搜索可以搜全部課件正文與講師備註"
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.body
                    lineHeight: 1.7
                    wrapMode: Text.Wrap
                }
            }

            Item { implicitHeight: 10 }
        }
    }
}
