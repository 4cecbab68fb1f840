import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// The one menu item of window menus: the item's text and, at its right, its key gesture (the
// stock item shows no gesture). `entry` is a MenuEntry; the shortcut itself is the window's. A
// separator entry is drawn as the theme's separator line: it cannot be chosen, and the keyboard
// passes over it. A disabled item keeps the menu's background and dims its texts: only the item
// under the pointer or the keyboard is highlighted.
MenuItem {
    id: root

    required property MenuEntry entry
    readonly property bool separator: root.entry.separator

    text: root.separator ? "" : root.entry.text
    enabled: !root.separator && root.entry.enabled
    hoverEnabled: !root.separator
    topPadding: root.separator ? 9 : padding - 1
    bottomPadding: root.separator ? 10 : padding + 1
    implicitHeight: root.separator ? topPadding + bottomPadding + 1
                                   : Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                              implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: root.separator ? Accessible.Separator : Accessible.MenuItem
    onTriggered: root.entry.trigger()

    // Declared here and handed over, so its ids are made with the item rather than on demand.
    contentItem: content

    Item {
        id: content
        implicitWidth: root.separator ? 0 : row.implicitWidth
        implicitHeight: root.separator ? 1 : row.implicitHeight

        Rectangle {
            objectName: "separatorLine"
            visible: root.separator
            width: parent.width
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: root.Universal.baseMediumLowColor
        }
        RowLayout {
            id: row
            visible: !root.separator
            anchors.fill: parent
            spacing: 24
            StyledText {
                objectName: "itemText"
                text: root.text
                color: root.enabled ? root.Universal.foreground : root.Universal.chromeDisabledLowColor
                Layout.fillWidth: true
            }
            StyledText {
                objectName: "shortcutText"
                text: root.separator ? "" : root.entry.shortcutText
                flags: Theme.Muted
                color: root.enabled ? root.Universal.baseMediumColor : root.Universal.chromeDisabledLowColor
                visible: text.length > 0
            }
        }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: root.separator || !root.enabled ? root.Universal.altMediumLowColor
             : root.down ? root.Universal.listMediumColor
             : root.highlighted ? root.Universal.listLowColor : root.Universal.altMediumLowColor

        Rectangle {
            x: 1; y: 1
            width: parent.width - 2
            height: parent.height - 2
            visible: root.visualFocus
            color: root.Universal.accent
            opacity: root.Universal.theme === Universal.Light ? 0.4 : 0.6
        }
    }
}
