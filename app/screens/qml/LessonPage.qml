import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Quorvel
import Quorvel.Ui
import Quorvel.Recordings

// One weekly lesson: a column of cards, from the header with completion to the
// practice note and the way to the neighbouring lessons.
PageScaffold {
    id: page
    required property string seasonId
    required property int week
    title: lesson.pageTitle

    LessonViewModel { id: lesson; seasonId: page.seasonId; week: page.week }
    // What the cards reach of the page.
    readonly property alias lesson: lesson
    function isOpen(fold) { return lesson.isOpen(fold) }
    function setOpen(fold, open) { lesson.setOpen(fold, open) }
    function openPunch(seasonId, week) { punchSheet.openFor(seasonId, week) }

    // Space pauses and resumes this lesson's reading, Escape stops it; a
    // field being typed in keeps its keys.
    focus: true
    Keys.onPressed: (event) => { if (lesson.handleReadingKey(event.key)) event.accepted = true }

    // Leaving the page (back, previous/next) saves a note still being typed.
    StackView.onDeactivating: lesson.flushNote()
    StackView.onRemoved: lesson.flushNote()

    actions: [
        Row {
            id: readAloudActions
            spacing: 4
            visible: !lesson.missing
            QvIconButton {
                objectName: "ttsAction"
                iconName: lesson.ttsActionIcon
                tip: lesson.ttsActionTip
                onClicked: lesson.ttsAction()
            }
            QvIconButton { iconName: "tune"; tip: "朗讀設置"; onClicked: page.showTtsSettingsSheet() }
        }
    ]
    function showTtsSettingsSheet() { ttsSettings.open() }

    Text {
        anchors.fill: parent
        anchors.margins: 24
        visible: lesson.missing
        text: lesson.missingText
        color: Theme.color.onSurfaceVariant
        font.pixelSize: Theme.type.bodyLarge
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !lesson.missing
        model: lesson.sections
        // Cards just outside the view are made ahead, so scrolling stays smooth;
        // only once the first frame is out, so opening a lesson draws just the
        // cards in view.
        property bool primed: false
        cacheBuffer: primed ? 1200 : 0
        Connections {
            target: list.primed ? null : list.Window.window
            function onFrameSwapped() { list.primed = true }
        }
        boundsBehavior: Flickable.StopAtBounds
        header: Item { height: 8 }
        footer: Item { height: 28 + 24 + (lesson.barVisible ? readAloudBar.height : 0) }
        spacing: 12
        // Every scroll the learner makes holds the follow-along for a while:
        // drags and flicks here, wheel and keys through the list's view-model.
        Component.onCompleted: lesson.attachList(list)
        onMovementStarted: lesson.userScrolled()
        ScrollBar.vertical: ScrollBar { onPressedChanged: if (pressed) lesson.userScrolled() }
        readonly property real columnWidth: Math.min(width - 32, 760)

        delegate: Item {
            id: slot
            required property string kind
            required property int speechIndex
            required property string sectionTitle
            required property int choiceIndex
            required property var card
            width: list.width
            height: loader.item ? loader.item.implicitHeight : 0

            // A speakable card registers with the follow-along of the
            // current plan, and moves when the plan is made again.
            property QtObject followedBy: null
            function follow() {
                if (slot.followedBy)
                    slot.followedBy.unregisterBlock(slot.speechIndex, loader)
                slot.followedBy = slot.speechIndex >= 0 ? lesson.follow : null
                if (slot.followedBy)
                    slot.followedBy.registerBlock(slot.speechIndex, loader)
            }
            Component.onCompleted: follow()
            Component.onDestruction: if (slot.followedBy) slot.followedBy.unregisterBlock(slot.speechIndex, loader)
            Connections { target: lesson; function onFollowChanged() { slot.follow() } }
            Loader {
                id: loader
                x: (list.width - width) / 2
                width: list.columnWidth
                sourceComponent: page.cards[slot.kind]
                onLoaded: item.width = Qt.binding(() => loader.width)
            }
            Binding { target: loader.item; property: "card"; value: slot.card; when: loader.item !== null && slot.card !== undefined }
            Binding { target: loader.item; property: "host"; value: page; when: loader.item !== null }
            Binding { target: loader.item; property: "choiceIndex"; value: slot.choiceIndex; when: loader.item !== null && slot.kind === "choice" }
            HoverHandler { id: hover }
            QvIconButton {
                objectName: "readFromHere"
                x: loader.x + loader.width - width - 8
                y: 8
                z: 2
                visible: slot.speechIndex >= 0 && (hover.hovered || activeFocus) && !(lesson.follow && lesson.follow.block === slot.speechIndex)
                iconName: "volume_up"
                tip: "從這裏開始朗讀"
                background: Rectangle { radius: 20; color: Theme.color.secondaryContainer; opacity: 0.92 }
                onClicked: lesson.startReadingAt(slot.speechIndex)
            }
            FollowHighlight {
                objectName: "followHighlight"
                x: loader.x
                width: loader.width
                height: slot.height
                visible: slot.speechIndex >= 0 && lesson.follow !== null && lesson.follow.block === slot.speechIndex
                accent: lesson.followAccent
                fraction: visible ? lesson.follow.fraction : 0
            }
        }
    }

    QvButton {
        objectName: "backToReading"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: readAloudBar.visible ? readAloudBar.top : parent.bottom
        anchors.bottomMargin: 12
        visible: !lesson.missing && lesson.follow !== null && lesson.follow.away
        kind: "tonal"
        iconName: "volume_up"
        text: "回到朗讀位置"
        onClicked: lesson.follow.returnToReading()
    }
    // The read-aloud bar lies over the bottom edge while a reading is active.
    TtsBar {
        id: readAloudBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: implicitHeight
        lesson: page.lesson
        onSettingsRequested: page.showTtsSettingsSheet()
    }
    TtsSettingsSheet { id: ttsSettings }

    PunchSheet { id: punchSheet }
    FeedbackSheet { id: feedbackSheet }

    readonly property var cards: ({
        header: headerCard, sparse: sparseCard, slide: slideCard, opening: openingCard,
        choice: choiceCard, action: actionCard, golden: goldenCard, extras: extrasCard,
        folded: foldedCard, review: reviewCard, note: noteCard, nav: navRow, audio: audioCard
    })
    Component { id: slideCard; SlideCard {} }
    Component { id: openingCard; OpeningCard {} }
    Component { id: actionCard; ActionCard {} }
    Component { id: goldenCard; GoldenCard {} }
    Component { id: extrasCard; ExtrasFold {} }
    Component {
        id: foldedCard
        FoldedCard {
            controls: DeepReadingControls { width: parent ? parent.width : 0; seasonId: page.seasonId; week: page.week }
        }
    }
    Component {
        id: audioCard
        LessonAudioBar {
            seasonId: page.seasonId
            week: page.week
            guideAvailable: true
            onReadAloud: lesson.startReading()
            onGuideRequested: lesson.openGuide()
            onReportRequested: (kind, sectionId, stageId) => feedbackSheet.show(kind, sectionId, stageId, false)
        }
    }
    Component { id: reviewCard; ReviewStatsCard {} }
    Component {
        id: choiceCard
        // The page hands over the judgement's index once the card exists.
        Item {
            id: choiceHolder
            property int choiceIndex: -1
            property var host
            readonly property ChoiceJudgement judgement: choiceIndex >= 0 ? lesson.choiceCard(choiceIndex) : null
            implicitHeight: choiceLoader.item ? choiceLoader.item.implicitHeight : 0
            Loader {
                id: choiceLoader
                width: parent.width
                active: choiceHolder.judgement !== null
                sourceComponent: ChoiceCard { judgement: choiceHolder.judgement }
            }
        }
    }

    Component {
        id: headerCard
        QvCard {
            property var card
            property var host
            spacing: 0
            Flow {
                Layout.fillWidth: true
                spacing: 8
                TintChip { visible: lesson.phaseChip.length > 0; text: lesson.phaseChip; tint: Theme.color.primary }
                TintChip { text: lesson.weekChip; tint: Theme.color.tertiary }
            }
            LessonText {
                Layout.fillWidth: true
                Layout.topMargin: 10
                text: lesson.lessonTitle
                font.pixelSize: Theme.type.headline
                font.weight: Font.Bold
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 12
                QvButton {
                    text: lesson.doneText
                    iconName: "check"
                    accent: lesson.doneColor
                    onClicked: lesson.toggleDone()
                }
                Text {
                    width: Math.min(implicitWidth, parent.width)
                    height: Math.max(40, implicitHeight)
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    text: lesson.infoText
                    color: Theme.color.onSurfaceVariant
                    font.pixelSize: Theme.type.bodySmall
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Component {
        id: sparseCard
        Rectangle {
            property var card
            property var host
            radius: Theme.cardRadius
            color: Theme.color.tertiaryContainer
            implicitHeight: sparseText.implicitHeight + 32
            Text {
                id: sparseText
                x: 16; y: 16
                width: parent.width - 32
                text: "本課件文字內容較少（可能以圖片爲主），建議對照原始 PPT 學習。"
                color: Theme.color.onTertiaryContainer
                font.pixelSize: Theme.type.bodySmall
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    Component {
        id: noteCard
        QvCard {
            property var card
            property var host
            Text {
                text: "我的實踐筆記"
                color: Theme.color.onSurface
                font.pixelSize: Theme.type.title
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            QvTextField {
                id: noteField
                Layout.fillWidth: true
                lines: 6
                placeholderText: "本週做了什麼嘗試？孩子的反應如何？想對自己說的話……"
                Accessible.name: "我的實踐筆記"
                // Starts from the saved note, then the field is the learner's.
                Component.onCompleted: text = lesson.noteText
                onTextChanged: lesson.editNote(text)
            }
        }
    }

    Component {
        id: navRow
        RowLayout {
            property var card
            property var host
            spacing: 12
            QvButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                kind: "outlined"
                text: lesson.previousText
                enabled: lesson.hasPrevious
                Accessible.name: lesson.hasPrevious ? text : "沒有上一課"
                onClicked: lesson.openPrevious()
            }
            QvButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: lesson.nextText
                enabled: lesson.hasNext
                onClicked: lesson.openNext()
            }
        }
    }
}
