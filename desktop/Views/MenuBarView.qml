import QtQml.Models
import QtQuick
import QtQuick.Controls
import Vintrell.Desktop

// A window's menu bar drawn from its MenuModel (`menuModel`): one menu per top-level entry, as
// wide as its widest item, its items through ShortcutMenuItem. The gestures work through
// MenuKeys, not through these items.
MenuBar {
    id: bar

    required property MenuModel menuModel

    Instantiator {
        model: bar.menuModel.entries
        delegate: Menu {
            id: menu
            required property MenuEntry modelData
            title: modelData.text
            objectName: "menu-" + modelData.text
            contentWidth: menuWidth.widest

            MenuWidth {
                id: menuWidth
                menu: menu
            }

            Instantiator {
                model: menu.modelData.subMenu ? menu.modelData.subMenu.entries : []
                delegate: ShortcutMenuItem {
                    required property MenuEntry modelData
                    entry: modelData
                }
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
        onObjectAdded: (index, object) => bar.insertMenu(index, object)
        onObjectRemoved: (index, object) => bar.removeMenu(object)
    }
}
