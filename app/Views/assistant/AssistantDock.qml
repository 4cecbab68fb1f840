import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Vintrell.Desktop
import Vintrell.App

// The strip at the main window's right edge that holds the assistant panel. Its left edge drags
// to widen or narrow it (the width is kept between runs); Pop out moves the conversation into a
// window of its own, and closing that window brings it back at the width it had.
Item {
    id: dock
    property AssistantViewModel assistant
    property alias widthFile: dockState.widthFile
    readonly property alias rules: dockState
    readonly property alias panel: panel

    implicitWidth: dockState.width
    width: dockState.width
    clip: true

    AssistantDockState {
        id: dockState
        host: dock
        assistant: dock.assistant
        windowUrl: "qrc:/Views/assistant/AssistantWindow.qml"
    }

    Rectangle {
        id: frame
        objectName: "Frame"
        anchors.fill: parent
        visible: !dockState.poppedOut
        color: Universal.background

        Rectangle {
            width: 1
            height: parent.height
            color: Universal.baseLowColor
        }

        MouseArea {
            id: handle
            objectName: "Handle"
            x: 1
            width: 6
            height: parent.height
            hoverEnabled: true
            cursorShape: Qt.SizeHorCursor
            preventStealing: true
            property real pressX: 0
            onPressed: (mouse) => { pressX = mouse.x }
            onPositionChanged: (mouse) => { if (pressed) dockState.dragBy(mouse.x - pressX) }
            onReleased: dockState.dragFinished()
            onCanceled: dockState.dragFinished()

            Rectangle {
                anchors.fill: parent
                color: handle.pressed ? Universal.baseMediumLowColor : handle.containsMouse ? Universal.baseLowColor : "transparent"
            }
        }

        AssistantPanel {
            id: panel
            objectName: "Panel"
            x: 7
            width: parent.width - 7
            height: parent.height
            assistant: dock.assistant
            canPopOut: true
            onPopOutRequested: dockState.popOut()
        }
    }
}
