import QtQuick
import Quorvel
import Quorvel.Ui

// Course text and notes: plain text that the learner can select and copy.
TextEdit {
    readOnly: true
    selectByMouse: true
    activeFocusOnTab: false
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    color: Theme.color.onSurface
    selectionColor: Qt.alpha(Theme.color.primary, 0.3)
    selectedTextColor: Theme.color.onSurface
    font.pixelSize: Theme.type.body
}
