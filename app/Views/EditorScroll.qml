import QtQuick

// The area the editor page scrolls in when the page is larger than the room it has. The mouse
// wheel scrolls it wherever the pointer is, except over an inner list that can still scroll
// that way itself (a list takes the wheel only while it moves). A control that takes the
// keyboard focus inside it is scrolled into view, in each inner list it sits in and then here,
// so that what is typed is always seen. Dragging does not scroll: on a desktop it selects text
// and moves split handles.
Flickable {
    id: scroll

    // Room kept between a focused control and the area's edge.
    readonly property real focusMargin: 12
    // The pixels one notch of a mouse wheel moves: three lines of text, as other programs do.
    readonly property real notch: 60
    readonly property Item focusedItem: scroll.Window.activeFocusItem

    clip: true
    interactive: false
    boundsBehavior: Flickable.StopAtBounds

    // `position` held between the start and the last position that still shows content.
    function held(position: real, size: real, room: real): real {
        return Math.max(0, Math.min(position, size - room))
    }

    // Moves `flick` by the least that shows `item` whole (its start when it is larger).
    function show(flick: Flickable, item: Item) {
        const box = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height)
        let y = flick.contentY
        if (box.y + box.height + scroll.focusMargin > y + flick.height)
            y = box.y + box.height + scroll.focusMargin - flick.height
        if (box.y - scroll.focusMargin < y)
            y = box.y - scroll.focusMargin
        let x = flick.contentX
        if (box.x + box.width + scroll.focusMargin > x + flick.width)
            x = box.x + box.width + scroll.focusMargin - flick.width
        if (box.x - scroll.focusMargin < x)
            x = box.x - scroll.focusMargin
        flick.contentY = flick.originY + scroll.held(y - flick.originY, flick.contentHeight, flick.height)
        flick.contentX = flick.originX + scroll.held(x - flick.originX, flick.contentWidth, flick.width)
    }

    // Shows `item` in every list between it and this area, the innermost first, then here;
    // nothing for an item outside the area.
    function reveal(item: Item) {
        const lists = []
        let inside = false
        for (let up = item ? item.parent : null; up !== null; up = up.parent) {
            if (up === scroll) {
                inside = true
                break
            }
            if (up instanceof Flickable)
                lists.push(up)
        }
        if (!inside)
            return
        for (const list of lists)
            scroll.show(list, item)
        scroll.show(scroll, item)
    }

    onFocusedItemChanged: scroll.reveal(scroll.focusedItem)

    WheelHandler {
        objectName: "EditorWheel"
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            // A touchpad gives pixels; a wheel gives eighths of a degree, 120 to a notch. Shift
            // turns the wheel sideways.
            const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * scroll.notch
            if (event.modifiers & Qt.ShiftModifier)
                scroll.contentX = scroll.held(scroll.contentX - step, scroll.contentWidth, scroll.width)
            else
                scroll.contentY = scroll.held(scroll.contentY - step, scroll.contentHeight, scroll.height)
        }
    }
}
