import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The conversation with the assistant: who answers, the set-up card, the messages with their
// blocks and actions, the error line and the question box. Everything comes from `assistant`
// (an AssistantViewModel); answers, code, arguments, results, notes and errors are plain text.
Item {
    id: panel
    property AssistantViewModel assistant
    property bool canPopOut: false
    property bool canDock: false
    readonly property alias conversation: conversation
    readonly property alias question: question
    signal popOutRequested()
    signal dockRequested()

    implicitWidth: 400
    implicitHeight: 600

    AssistantPanelHelper {
        id: helper
        assistant: panel.assistant
        conversation: conversation
        question: question
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        // Header
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                StyledText {
                    Layout.fillWidth: true
                    text: "Vintrell AI Assistant"
                    font.weight: 600
                    elide: Text.ElideRight
                }
                StyledText {
                    objectName: "UsingText"
                    Layout.fillWidth: true
                    flags: Theme.Muted
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    text: panel.assistant?.using ?? ""
                    visible: panel.assistant?.isSetUp ?? false
                }
            }
            IconButton {
                objectName: "ClearButton"
                iconName: "IconClear"
                ToolTip.text: "Clear the conversation"
                ToolTip.visible: hovered
                Accessible.name: "Clear"
                enabled: panel.assistant?.clearCommand.canRun ?? false
                onClicked: panel.assistant.clearCommand.execute()
            }
            IconButton {
                objectName: "SettingsButton"
                iconName: "IconSettings"
                ToolTip.text: "Settings: the provider, the model and your key"
                ToolTip.visible: hovered
                Accessible.name: "Settings"
                onClicked: helper.openSettings()
            }
            IconButton {
                objectName: "PopOutButton"
                iconName: "IconPopOut"
                ToolTip.text: "Pop out: show the assistant in a window of its own"
                ToolTip.visible: hovered
                Accessible.name: "Pop out"
                visible: panel.canPopOut
                onClicked: panel.popOutRequested()
            }
            IconButton {
                objectName: "DockButton"
                iconName: "IconDock"
                ToolTip.text: "Dock: put the assistant back beside the tool"
                ToolTip.visible: hovered
                Accessible.name: "Dock"
                visible: panel.canDock
                onClicked: panel.dockRequested()
            }
        }

        // Conversation
        Flickable {
            id: conversation
            objectName: "Conversation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: stack.height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: stack
                width: conversation.width - 12

                Card {
                    objectName: "SetUpCard"
                    width: stack.width
                    visible: !(panel.assistant?.isSetUp ?? false)
                    contentItem: ColumnLayout {
                        spacing: 8
                        StyledText { text: "Bring your own key"; font.weight: 600 }
                        StyledText {
                            Layout.fillWidth: true
                            flags: Theme.Muted
                            wrapMode: Text.Wrap
                            text: "Pick Anthropic or OpenAI, name a model, and paste your key. Vintrell keeps the key in the system's secure store and sends it only to that provider, with what you are looking at as context. Secret values and passwords never leave."
                        }
                        Button {
                            objectName: "SetUpButton"
                            text: "Set up the assistant"
                            highlighted: true
                            Layout.alignment: Qt.AlignLeft
                            onClicked: helper.openSettings()
                        }
                    }
                }

                StyledText {
                    objectName: "EmptyHint"
                    width: stack.width
                    bottomPadding: 12
                    flags: Theme.Muted
                    wrapMode: Text.Wrap
                    text: "Ask about what you are looking at. The assistant sees the objects in view, never your data or your secrets."
                    visible: (panel.assistant?.isSetUp ?? false) && (panel.assistant?.isEmpty ?? false)
                }

                Repeater {
                    model: panel.assistant?.messages ?? null
                    delegate: AssistantMessageView {
                        // The linter of this Qt version does not follow the view's ids into a delegate.
                        assistant: panel.assistant // qmllint disable unqualified
                        availableWidth: stack.width // qmllint disable unqualified
                    }
                }
            }
        }

        // Error line
        StyledText {
            objectName: "ErrorText"
            Layout.fillWidth: true
            flags: Theme.Error
            wrapMode: Text.Wrap
            text: panel.assistant?.error ?? ""
            visible: text !== ""
        }

        // Question row
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(120, question.implicitHeight)
                enabled: panel.assistant?.isSetUp ?? false
                TextArea {
                    id: question
                    objectName: "Question"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    placeholderText: "Ask the assistant. Ctrl+Enter sends."
                    text: panel.assistant?.input ?? ""
                    onTextChanged: if (panel.assistant && panel.assistant.input !== text) panel.assistant.input = text
                    Keys.onPressed: (event) => { event.accepted = helper.questionKey(event.key, event.modifiers) }
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignBottom
                Button {
                    objectName: "AskButton"
                    text: "Ask"
                    highlighted: true
                    visible: !(panel.assistant?.isBusy ?? false)
                    enabled: panel.assistant?.sendCommand.canRun ?? false
                    onClicked: panel.assistant.sendCommand.execute()
                }
                Button {
                    objectName: "StopButton"
                    text: "Stop"
                    visible: panel.assistant?.isBusy ?? false
                    enabled: panel.assistant?.askCancelCommand.canRun ?? false
                    onClicked: panel.assistant.askCancelCommand.execute()
                }
            }
        }
    }
}
