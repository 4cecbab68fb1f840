import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// One message of the conversation: the user's question on the right on a shade, answers and
// actions on the left in a thin frame (actions shaded too), at most 720 wide.
Item {
    id: view
    required property AssistantMessageViewModel message
    // The conversation's assistant: its copy commands take the message and its code.
    property AssistantViewModel assistant
    property real availableWidth: 400

    readonly property bool isUser: message.isUser
    readonly property bool isAction: message.isAction

    width: availableWidth
    implicitHeight: frame.height + 8
    height: implicitHeight

    Rectangle {
        id: frame
        objectName: "MessageFrame"
        width: Math.min(720, view.availableWidth - 40)
        x: view.isUser ? view.availableWidth - width : 0
        height: body.implicitHeight + 16
        radius: 6
        color: view.isUser || view.isAction ? Universal.chromeMediumLowColor : "transparent"
        border.width: view.isUser ? 0 : 1
        border.color: Universal.baseLowColor

        ColumnLayout {
            id: body
            x: 10
            y: 8
            width: frame.width - 20
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                StyledText {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    flags: Theme.Column
                    text: view.message.who
                }
                IconButton {
                    objectName: "CopyMessageButton"
                    iconName: "IconCopy"
                    ToolTip.text: "Copy"
                    ToolTip.visible: hovered
                    Accessible.name: "Copy"
                    visible: view.message.canCopy
                    onClicked: view.assistant.copyCommand.execute(view.message)
                }
            }

            // An answer without text yet; canCopy turns true with its first character.
            StyledText {
                objectName: "ThinkingText"
                flags: Theme.Muted
                text: "Thinking..."
                visible: view.message.isAnswer && !view.message.canCopy
            }

            TextEdit {
                objectName: "ArgumentsText"
                Layout.fillWidth: true
                visible: view.isAction
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: Theme.monoFamily
                font.pixelSize: 12
                color: Universal.baseMediumColor
                selectionColor: Universal.accent
                text: view.message.arguments
            }

            ColumnLayout {
                objectName: "Decision"
                Layout.fillWidth: true
                spacing: 6
                visible: view.message.isPending
                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "RunButton"
                        text: "Run"
                        highlighted: true
                        onClicked: view.message.runCommand.execute()
                    }
                    Button {
                        objectName: "SkipButton"
                        text: "Skip"
                        onClicked: view.message.skipCommand.execute()
                    }
                }
                StyledText {
                    Layout.fillWidth: true
                    flags: Theme.Muted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    text: "This changes something. Run it, skip it, or type what to do instead."
                }
            }

            Flickable {
                objectName: "ResultBox"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(140, result.implicitHeight)
                visible: view.isAction
                clip: true
                contentWidth: width
                contentHeight: result.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                TextEdit {
                    id: result
                    objectName: "ResultText"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 12
                    color: Universal.foreground
                    selectionColor: Universal.accent
                    text: view.message.result
                }
            }

            // A plain column: while an answer streams, only its last block grows, and a column
            // moves the blocks below it without laying out the message again.
            Column {
                objectName: "Blocks"
                Layout.fillWidth: true
                Repeater {
                    model: view.message.blocks
                    delegate: AssistantBlockView {
                        // The linter of this Qt version does not follow the view's ids into a delegate.
                        assistant: view.assistant // qmllint disable unqualified
                        width: body.width // qmllint disable unqualified
                    }
                }
            }

            StyledText {
                objectName: "NoteText"
                Layout.fillWidth: true
                flags: Theme.Muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
                text: view.message.note
                visible: text !== ""
            }
        }
    }
}
