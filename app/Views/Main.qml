import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The main window: the menu and the account in the header, the saved fills on the left, the fill
// editor of the selected fill on the right, the status bar at the bottom. `model` is the
// MainViewModel, `frame` the MainWindow that owns the window's own actions and menus. What is
// hidden at start (the editor page, the assistant dock, the list's context menu) is loaded by its
// address when first needed, so that neither its making nor its types' loading delays the first
// frame. The start-up places the window on the screen (WindowPlace): it asks for 1280 by 800 and
// needs at least its minimum size.
AppWindow {
    id: window
    objectName: "mainWindow"

    required property MainViewModel model
    required property MainWindow frame

    title: "Vintrell SQL Plentor"
    width: 1280
    height: 800
    minimumWidth: 1040
    minimumHeight: 480

    header: HeaderBar {
        // Handed over rather than declared inside, so its ids are made with the bar.
        contentItem: headerRow

        RowLayout {
            id: headerRow
            spacing: 12

            MenuBarView {
                objectName: "menuBar"
                menuModel: window.frame.menu
                background: null
                Layout.alignment: Qt.AlignVCenter
            }
            StyledText {
                id: accountError
                objectName: "accountError"
                text: window.model.account.error
                flags: Theme.Error
                visible: text.length > 0
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                visible: !accountError.visible
                Layout.fillWidth: true
            }
            AccountMenu {
                model: window.model.account
                onSettingsClick: window.frame.onSettings()
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    footer: StatusBar {
        objectName: "statusBar"
        tools: SmallToolButton {
            objectName: "assistantToggle"
            checkable: true
            checked: window.model.showAssistant
            onToggled: window.model.showAssistant = checked
            Accessible.name: "AI Assistant"
            ToolTip.text: "Ask about the fill and the table on show (Ctrl+Shift+A)"
            ToolTip.visible: hovered
            // The button sizes its content to its own room: the icon keeps the shared 14 by 14.
            contentItem: Item {
                implicitWidth: 14
                implicitHeight: 14
                Icon {
                    objectName: "assistantIcon"
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    name: "IconAssistant"
                }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "fillsColumn"
            spacing: 8
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            Layout.margins: 12

            RowLayout {
                visible: !window.model.isEmpty
                Layout.fillWidth: true

                StyledText {
                    text: "FILLS"
                    flags: Theme.Column
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
                Button {
                    objectName: "addButton"
                    text: "+"
                    font.pixelSize: 16
                    enabled: window.model.newFillCommand.canRun
                    onClicked: window.model.newFillCommand.execute()
                    ToolTip.text: "New fill (Ctrl+N)"
                    ToolTip.visible: hovered
                }
            }
            StyledText {
                objectName: "errorText"
                text: window.model.error
                flags: Theme.Error
                wrapMode: Text.Wrap
                visible: text.length > 0
                Layout.fillWidth: true
            }
            StatusNote {
                text: window.model.message
                Layout.fillWidth: true
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    objectName: "welcome"
                    visible: window.model.isEmpty
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 16

                    StyledText {
                        text: "A fill adds realistic test data to a database: tick its tables and how many rows each gets, and each column is filled to match its name and type."
                        flags: Theme.Muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "welcomeNewFill"
                        text: "New fill..."
                        highlighted: true
                        enabled: window.model.newFillCommand.canRun
                        onClicked: window.model.newFillCommand.execute()
                        Layout.alignment: Qt.AlignHCenter
                    }
                }

                ListView {
                    id: list
                    objectName: "fillsList"
                    anchors.fill: parent
                    clip: true
                    visible: !window.model.isEmpty
                    enabled: !window.model.isFilling
                    model: window.model.fills
                    // The selection is the view model's alone: the list never moves it by itself,
                    // and a click or a key writes it back.
                    keyNavigationEnabled: false
                    activeFocusOnTab: true
                    boundsBehavior: Flickable.StopAtBounds

                    Keys.onDeletePressed: window.model.removeCommand.execute()
                    Keys.onUpPressed: window.frame.selectNeighbour(-1)
                    Keys.onDownPressed: window.frame.selectNeighbour(1)

                    delegate: ListRow {
                        id: fillRow
                        required property FillItemViewModel fill
                        required property string name
                        required property string description
                        width: ListView.view.width
                        background: Rectangle {
                            // The linter of this Qt version does not follow the view's ids into a delegate.
                            color: fillRow.fill === window.model.selected ? Universal.listLowColor // qmllint disable unqualified
                                   : fillRow.hovered ? Universal.chromeMediumLowColor : "#00FFFFFF"
                            Rectangle {
                                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                                height: 1
                                color: Universal.baseLowColor
                            }
                        }
                        contentItem: ColumnLayout {
                            spacing: 2
                            StyledText {
                                text: fillRow.name
                                font.weight: 600
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            StyledText {
                                text: fillRow.description
                                flags: Theme.Muted
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                    }

                    TapHandler {
                        objectName: "fillsTap"
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onTapped: (point, button) => {
                            list.forceActiveFocus();
                            const row = list.itemAt(point.position.x + list.contentX, point.position.y + list.contentY);
                            if (row)
                                window.model.selected = row.fill;
                            if (button === Qt.RightButton && row) {
                                fillMenu.active = true;
                                fillMenu.item.popup();
                            }
                        }
                        onDoubleTapped: (point, button) => {
                            if (button === Qt.LeftButton)
                                window.frame.onFillDoubleTapped();
                        }
                    }

                    // The context menu, made at its first use.
                    Loader {
                        id: fillMenu
                        active: false
                        sourceComponent: Menu {
                            id: menu
                            objectName: "fillMenu"
                            contentWidth: menuWidth.widest
                            MenuWidth {
                                id: menuWidth
                                menu: menu
                            }
                            Instantiator {
                                // The linter of this Qt version does not follow the view's ids into a delegate.
                                model: window.frame.fillMenu.entries // qmllint disable unqualified
                                delegate: ShortcutMenuItem {
                                    id: fillMenuItem
                                    required property MenuEntry modelData
                                    entry: fillMenuItem.modelData
                                }
                                onObjectAdded: (index, object) => menu.insertItem(index, object)
                                onObjectRemoved: (index, object) => menu.removeItem(object)
                            }
                        }
                    }
                }
            }
        }

        Item {
            objectName: "editorColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 12

            // The page keeps its smallest size: a column narrower or lower than that scrolls it,
            // and nothing of it reaches under the assistant dock.
            EditorScroll {
                id: editorScroll
                objectName: "editorScroll"
                anchors.fill: parent
                // The page's implicit size is its least, which the loader takes on.
                contentWidth: Math.max(width, editor.implicitWidth)
                contentHeight: Math.max(height, editor.implicitHeight)
                ScrollBar.horizontal: ScrollBar {
                    objectName: "editorScrollBarH"
                    policy: editorScroll.contentWidth > editorScroll.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                ScrollBar.vertical: ScrollBar {
                    objectName: "editorScrollBarV"
                    policy: editorScroll.contentHeight > editorScroll.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                Loader {
                    id: editor
                    width: editorScroll.contentWidth
                    height: editorScroll.contentHeight
                    active: window.model.current !== null
                    source: "editor/FillView.qml"
                }
            }
            Binding {
                target: editor.item
                property: "model"
                value: window.model.current
                when: editor.item !== null
            }
            Binding {
                target: editor.item
                property: "objectName"
                value: "fillView"
                when: editor.item !== null
            }
            Binding {
                target: editor.item
                property: "changeDatabase"
                value: window.model.changeDatabaseCommand
                when: editor.item !== null
            }
            StyledText {
                objectName: "editorHint"
                anchors.centerIn: parent
                text: "Pick a fill to see its database's tables."
                flags: Theme.Muted
                visible: !window.model.current
            }
        }

        // Made the first time it is shown and then kept, hidden or not, with its conversation
        // and its popped-out window.
        Loader {
            id: dock
            objectName: "assistantDock"
            visible: window.model.showAssistant
            active: window.model.showAssistant || item !== null
            source: "assistant/AssistantDock.qml"
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            Layout.minimumWidth: implicitWidth
        }
        Binding {
            target: dock.item
            property: "assistant"
            value: window.model.assistant
            when: dock.item !== null
        }
    }
}
