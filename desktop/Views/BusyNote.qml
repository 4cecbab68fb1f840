import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop

// Work in progress on a page: a running bar and the step's text. Bind `visible` to the view
// model's busy flag and `text` to its step. In a window with a status bar it takes no room.
BusyNoteBase {
    id: root

    implicitWidth: root.collapsed ? 0 : body.implicitWidth
    implicitHeight: root.collapsed ? 0 : body.implicitHeight

    RowLayout {
        id: body
        objectName: "Body"
        anchors.fill: parent
        spacing: 10
        visible: !root.collapsed

        ProgressBar {
            indeterminate: true
            Layout.preferredWidth: 90
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
        }
        StyledText {
            objectName: "Note"
            text: root.text
            visible: root.hasText
            flags: Theme.Muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
