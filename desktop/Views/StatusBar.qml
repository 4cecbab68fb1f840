import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop

// The window's status bar: what is being done, the last message, and `tools` at the right end.
StatusBarBase {
    id: root

    implicitHeight: frame.implicitHeight
    implicitWidth: frame.implicitWidth

    StatusBarFrame {
        id: frame
        anchors.fill: parent

        // Handed over rather than declared inside, so its ids are made with the bar.
        contentItem: row
    }

    RowLayout {
        id: row
        spacing: 10

        ProgressBar {
            objectName: "Bar"
            indeterminate: true
            visible: root.busy
            Layout.preferredWidth: 90
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
        }
        StyledText {
            objectName: "DoingText"
            text: root.doingText
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        StyledText {
            objectName: "MessageText"
            text: root.messageText
            flags: Theme.Muted
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            ToolTip.text: root.messageText
            ToolTip.visible: messageHover.hovered && root.messageText.length > 0

            HoverHandler {
                id: messageHover
            }
        }
        Control {
            contentItem: root.tools
            padding: 0
            visible: root.tools !== null
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
