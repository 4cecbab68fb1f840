import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Vintrell.Desktop

// The base of every dialog shown through DialogHost. `host` ends the dialog
// (host.finish(result)); each dialog declares its own typed `model`, its view model. Enter presses `defaultButton`, Escape
// `cancelButton`; the title bar's close gives the cancel result. Give it a width and, in
// `fitHeight`, the height its content asks for: the host keeps the window at that height (never
// past the screen) whenever it changes, and the user cannot resize it. When the screen is too
// small, the content scrolls, with its scroll bar on show; `scrollHeight` is the height below
// which it does (the content's whole height unless the dialog can give some of it up, as a list
// can).
AppWindow {
    id: dialog
    property DialogHost host
    property Button defaultButton
    property Button cancelButton
    property real fitHeight: 0
    property real scrollHeight: dialog.fitHeight
    default property alias content: page.data

    flags: Qt.Dialog
    modality: Qt.WindowModal

    Flickable {
        id: scroller
        objectName: "DialogScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Shown for as long as the content scrolls: a bar drawn only while it moves would hide
        // that the buttons lie below the window's edge.
        ScrollBar.vertical: ScrollBar {
            objectName: "DialogScrollBar"
            policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Item {
            id: page
            width: scroller.width
            height: Math.max(scroller.height, dialog.scrollHeight)
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.defaultButton !== null
        onActivated: dialog.defaultButton.clicked()
    }
    Shortcut {
        sequence: "Escape"
        enabled: dialog.cancelButton !== null
        onActivated: dialog.cancelButton.clicked()
    }
}
