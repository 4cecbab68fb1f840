import QtQuick
import QtQuick.Controls
import Vintrell.Desktop
import Vintrell.App

// The assistant in a window of its own, made by the dock at each pop out. Its Dock button only
// closes it; the dock takes the conversation back when it has closed.
AppWindow {
    id: window
    property AssistantViewModel assistant
    readonly property alias panel: panel

    title: "Vintrell AI Assistant"
    width: 520
    height: 720
    minimumWidth: 320
    minimumHeight: 400

    AssistantPanel {
        id: panel
        objectName: "Panel"
        anchors.fill: parent
        assistant: window.assistant
        canDock: true
        onDockRequested: window.close()
    }
}
