import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui

// The questionnaire: settings, one question at a time, then the result.
// Keys: 1/2/3 or the arrows choose an option, Enter goes on.
PageScaffold {
    id: page
    title: vm.title
    QuotientAssessmentViewModel { id: vm }
    property string pendingName: ""

    focus: true
    Keys.onPressed: (event) => {
        if (vm.loading || vm.showingResult)
            return
        if (event.key >= Qt.Key_1 && event.key <= Qt.Key_3) {
            vm.selectOption(event.key - Qt.Key_1)
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Left) {
            vm.moveSelection(-1)
        } else if (event.key === Qt.Key_Down || event.key === Qt.Key_Right) {
            vm.moveSelection(1)
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            vm.advance()
        } else {
            return
        }
        event.accepted = true
    }

    // The kit's button settles at its minimum width when it starts hidden;
    // the title actions take their label's width instead.
    TextMetrics { id: actionLabel; font.pixelSize: Theme.type.body; font.weight: Font.DemiBold; text: "保存進度" }
    actions: [
        QvButton {
            implicitWidth: actionLabel.advanceWidth + 32
            visible: !vm.loading && !vm.showingResult && vm.saveShown
            kind: "text"
            text: "保存進度"
            onClicked: vm.saveProgress()
        },
        QvButton {
            implicitWidth: actionLabel.advanceWidth + 32
            visible: !vm.loading && !vm.showingResult
            kind: "text"
            text: "重新開始"
            onClicked: restartDialog.open()
        }
    ]

    Connections {
        target: vm
        function onSubmitRequested() { nameDialog.open() }
    }

    QuotientChoiceDialog {
        id: restartDialog
        title: "重新開始"
        message: "確定要重新開始測評嗎？當前進度將會丟失。"
        onClosed: { if (confirmed) vm.restart(); page.forceActiveFocus() }
    }
    QuotientChoiceDialog {
        id: nameDialog
        title: "孩子姓名"
        hasField: true
        placeholder: "請輸入孩子姓名（可選）"
        leftText: "跳過"
        onClosed: {
            page.pendingName = confirmed ? fieldText : ""
            noteDialog.open()
        }
    }
    QuotientChoiceDialog {
        id: noteDialog
        title: "家長備註"
        hasField: true
        fieldLines: 3
        placeholder: "請輸入備註信息（可選）"
        leftText: "跳過"
        onClosed: {
            vm.submit(page.pendingName, confirmed ? fieldText : "")
            page.forceActiveFocus()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: vm.loading
        running: vm.loading
    }

    // Question view
    ScrollView {
        id: questionScroller
        anchors.fill: parent
        visible: !vm.loading && !vm.showingResult
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            width: Math.min(questionScroller.availableWidth - 32, 640)
            x: (questionScroller.availableWidth - width) / 2
            spacing: 12
            Item { implicitHeight: 2 }

            QvCard {
                Layout.fillWidth: true
                Text {
                    text: "測評設置"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.title
                    font.weight: Font.Bold
                }
                Text {
                    text: "年齡段："
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: vm.ageGroups
                        delegate: QvChip {
                            required property int index
                            required property string modelData
                            text: modelData
                            selected: index === vm.ageGroupIndex
                            onClicked: { vm.chooseAgeGroup(index); page.forceActiveFocus() }
                        }
                    }
                }
                Text {
                    text: "版本："
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    QvChip { text: "家長觀察版"; selected: vm.parentVersion; onClicked: { vm.chooseVersion(true); page.forceActiveFocus() } }
                    QvChip { text: "孩子自陳版"; selected: !vm.parentVersion; onClicked: { vm.chooseVersion(false); page.forceActiveFocus() } }
                }
                Text {
                    Layout.fillWidth: true
                    text: vm.versionHint
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.caption
                    wrapMode: Text.Wrap
                }
            }

            QuotientAssessmentProgress {
                Layout.fillWidth: true
                progressText: vm.progressText
                progressValue: vm.progressValue
                caption: vm.progressCaption
            }

            QuotientAssessmentCard {
                Layout.fillWidth: true
                tag: vm.questionTag
                quotientName: vm.quotientName
                stem: vm.stem
                options: vm.options
                guidanceShown: vm.guidanceShown
                guidance: vm.guidance
                onChosen: (index) => { vm.selectOption(index); page.forceActiveFocus() }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                QvButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    visible: vm.previousShown
                    kind: "tonal"
                    text: "上一題"
                    onClicked: vm.previous()
                }
                QvButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    visible: vm.submitShown
                    kind: "filled"
                    text: "提交測評"
                    onClicked: vm.requestSubmit()
                }
                QvButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    visible: vm.nextShown
                    kind: "filled"
                    text: "下一題"
                    onClicked: vm.next()
                }
            }
            Item { implicitHeight: 12 }
        }
    }

    // Result view
    ScrollView {
        id: resultScroller
        anchors.fill: parent
        visible: !vm.loading && vm.showingResult
        contentWidth: availableWidth
        contentHeight: vm.hasResult ? resultColumn.implicitHeight : availableHeight
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Text {
            width: resultScroller.availableWidth
            height: resultScroller.availableHeight
            visible: !vm.hasResult
            text: "沒有找到測評結果"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.color.onSurfaceVariant
            font.pixelSize: Theme.type.body
        }

        ColumnLayout {
            id: resultColumn
            visible: vm.hasResult
            width: Math.min(resultScroller.availableWidth - 32, 640)
            x: (resultScroller.availableWidth - width) / 2
            spacing: 12
            Item { implicitHeight: 2 }

            QvCard {
                Layout.fillWidth: true
                Text {
                    text: "測評信息"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.title
                    font.weight: Font.Bold
                }
                Text { text: "年齡段：" + vm.infoAgeGroup; color: Theme.color.onSurface; font.pixelSize: Theme.type.body; textFormat: Text.PlainText }
                Text { text: "版本：" + vm.infoVersion; color: Theme.color.onSurface; font.pixelSize: Theme.type.body }
                Text {
                    visible: vm.infoChildName !== ""
                    text: "孩子姓名：" + vm.infoChildName
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.body
                    textFormat: Text.PlainText
                }
                Text { text: "測評時間：" + vm.infoDate; color: Theme.color.onSurface; font.pixelSize: Theme.type.body }
            }

            QvCard {
                Layout.fillWidth: true
                Text {
                    text: "十商雷達圖"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.title
                    font.weight: Font.Bold
                }
                QuotientRadarChart {
                    objectName: "radarChart"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 300
                    scores: vm.chartScores
                    names: vm.chartNames
                    gridColor: Qt.alpha(Theme.color.outline, 0.3)
                    dataColor: Theme.dark ? "#64B5F6" : "#2196F3"
                    labelColor: Theme.color.onSurface
                }
                Text {
                    objectName: "chartNote"
                    Layout.fillWidth: true
                    text: vm.chartNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                }
            }

            QuotientResultCard {
                Layout.fillWidth: true
                tiles: vm.tiles
                interpretation: vm.interpretation
                changeCaption: vm.changeCaption
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                QvButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: "tonal"
                    text: "重新測評"
                    onClicked: { vm.retake(); page.forceActiveFocus() }
                }
                QvButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: "filled"
                    text: "導出結果"
                    onClicked: vm.exportResult()
                }
            }

            QvCard {
                Layout.fillWidth: true
                visible: vm.exportedPath !== ""
                Text {
                    Layout.fillWidth: true
                    text: "報告已保存到：" + vm.exportedPath
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.bodySmall
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                }
                RowLayout {
                    spacing: 8
                    QvButton { kind: "text"; text: "打開文件"; onClicked: vm.openExportedFile() }
                    QvButton { kind: "text"; text: "打開所在文件夾"; onClicked: vm.openExportedFolder() }
                }
            }

            // Lessons of the course for the two weakest quotients.
            QvCard {
                Layout.fillWidth: true
                visible: vm.lessons.count > 0
                Text {
                    text: "補強短板，可以先讀這幾課"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.title
                    font.weight: Font.Bold
                }
                Repeater {
                    model: vm.lessons
                    delegate: QvCard {
                        id: lessonLink
                        required property int index
                        required property string quotient
                        required property string title
                        required property string accessibleName
                        Layout.fillWidth: true
                        clickable: true
                        Accessible.name: accessibleName
                        onClicked: vm.openLesson(index)
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            TintChip { text: lessonLink.quotient }
                            Text {
                                Layout.fillWidth: true
                                text: lessonLink.title
                                color: Theme.color.onSurface
                                font.pixelSize: Theme.type.body
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            QvIcon { name: "chevron_right"; width: 20; height: 20; color: Theme.color.onSurfaceVariant }
                        }
                    }
                }
            }

            QvCard {
                Layout.fillWidth: true
                visible: vm.history.count > 0
                Text {
                    text: "之前的測評"
                    color: Theme.color.onSurface
                    font.pixelSize: Theme.type.title
                    font.weight: Font.Bold
                }
                Repeater {
                    model: vm.history
                    delegate: RowLayout {
                        required property string dateText
                        required property string detailText
                        Layout.fillWidth: true
                        Text { text: dateText; color: Theme.color.onSurface; font.pixelSize: Theme.type.body }
                        Text {
                            Layout.fillWidth: true
                            text: detailText
                            color: Theme.color.onSurfaceVariant
                            font.pixelSize: Theme.type.bodySmall
                            horizontalAlignment: Text.AlignRight
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
            Item { implicitHeight: 12 }
        }
    }
}
