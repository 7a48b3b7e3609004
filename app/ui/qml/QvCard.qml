import QtQuick
import QtQuick.Layouts
import Quorvel

// A card: lowest surface-container fill, no elevation, radius 16, a hairline
// outline in outline-variant at half opacity.
Rectangle {
    id: card
    default property alias content: column.data
    property int padding: 18
    property alias spacing: column.spacing
    signal clicked()
    property bool clickable: false
    // A card that acts is reached by Tab and activated by Enter or Space.
    activeFocusOnTab: clickable
    Accessible.role: clickable ? Accessible.Button : Accessible.Pane
    Accessible.focusable: clickable
    Accessible.onPressAction: if (clickable) clicked()
    Keys.onReturnPressed: if (clickable) clicked()
    Keys.onEnterPressed: if (clickable) clicked()
    Keys.onSpacePressed: if (clickable) clicked()

    color: Theme.cardFill
    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardOutline
    implicitHeight: column.implicitHeight + 2 * padding
    implicitWidth: column.implicitWidth + 2 * padding

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 8
    }

    TapHandler {
        enabled: card.clickable
        onTapped: card.clicked()
    }
    HoverHandler { enabled: card.clickable; cursorShape: Qt.PointingHandCursor }
    FocusRing { shown: card.clickable && card.activeFocus; ringRadius: card.radius }
}
