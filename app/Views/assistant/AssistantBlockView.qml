import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// One block of a message: prose with its inline code, or a fenced code block with its language
// and a copy button.
Item {
    id: view
    required property AssistantBlockViewModel block
    // The conversation's assistant: its copy command takes the code.
    property AssistantViewModel assistant

    implicitHeight: (block.isCode ? code.height : prose.height) + 6

    TextEdit {
        id: prose
        objectName: "ProseText"
        width: view.width
        visible: !view.block.isCode
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: Universal.foreground
        selectionColor: Universal.accent

        InlineCode {
            objectName: "InlineCode"
            document: prose.textDocument
            text: view.block.isCode ? "" : view.block.text
            codeBackground: prose.Universal.chromeMediumLowColor
            monoFamily: Theme.monoFamily
        }
    }

    Rectangle {
        id: code
        objectName: "CodeFrame"
        width: view.width
        height: visible ? codeBody.implicitHeight + 12 : 0
        visible: view.block.isCode
        radius: 4
        color: Universal.chromeMediumLowColor

        ColumnLayout {
            id: codeBody
            x: 8
            y: 6
            width: code.width - 16
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                StyledText {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    flags: Theme.Column
                    text: view.block.language
                }
                IconButton {
                    objectName: "CopyCodeButton"
                    iconName: "IconCopy"
                    ToolTip.text: "Copy the code"
                    ToolTip.visible: hovered
                    Accessible.name: "Copy"
                    onClicked: view.assistant.copyTextCommand.execute(view.block.text)
                }
            }
            TextEdit {
                objectName: "CodeText"
                Layout.fillWidth: true
                Layout.topMargin: 4
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: Theme.monoFamily
                font.pixelSize: 12
                color: Universal.foreground
                selectionColor: Universal.accent
                text: view.block.isCode ? view.block.text : ""
            }
        }
    }
}
