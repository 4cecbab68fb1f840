import QtQuick
import Vintrell.Desktop

// A status message on a page, used like a text: bind `text` to the view model's status or error
// text. In a window with a status bar the bar shows it instead.
StatusNoteBase {
    id: root

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    StyledText {
        id: label
        anchors.fill: parent
        text: root.text
    }
}
