import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop

// The one menu item of window menus: the item's text and, at its right, its key gesture (the
// stock item shows no gesture). `entry` is a MenuEntry; the shortcut itself is the window's.
MenuItem {
    id: root

    required property var entry

    text: root.entry.text
    enabled: root.entry.enabled
    onTriggered: root.entry.command.execute()

    contentItem: RowLayout {
        spacing: 24
        StyledText {
            text: root.text
            Layout.fillWidth: true
        }
        StyledText {
            objectName: "shortcutText"
            text: root.entry.shortcutText
            flags: Theme.Muted
            visible: text.length > 0
        }
    }
}
