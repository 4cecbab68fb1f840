import QtQuick
import Vintrell.App

// The area the editor page scrolls in when the page is larger than the room it has. The mouse
// wheel scrolls it wherever the pointer is, except over an inner list that can still scroll
// that way itself (a list takes the wheel only while it moves). A control that takes the
// keyboard focus inside it is scrolled into view, in each inner list it sits in and then here,
// so that what is typed is always seen. Dragging does not scroll: on a desktop it selects text
// and moves split handles.
Flickable {
    id: scroll

    readonly property Item focusedItem: scroll.Window.activeFocusItem

    clip: true
    interactive: false
    boundsBehavior: Flickable.StopAtBounds

    onFocusedItemChanged: follower.reveal(scroll.focusedItem)

    ScrollFollower {
        id: follower
        area: scroll
        margin: 12
    }

    WheelHandler {
        objectName: "EditorWheel"
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => follower.wheel(event.angleDelta, event.pixelDelta, event.modifiers)
    }
}
