import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop

// The window chrome for the render check and the screenshots: a menu bar drawn from a menu
// model, a header with the account menu, a page with a busy note and a status note, and the
// status bar that takes both over.
AppWindow {
    id: window

    required property var account
    required property var windowMenu
    property alias accountMenu: accountMenu
    property alias menuBarView: menuBarView

    width: 640
    height: 420
    title: "Window chrome"

    menuBar: MenuBarView {
        id: menuBarView
        menuModel: window.windowMenu
    }

    header: HeaderBar {
        contentItem: RowLayout {
            StyledText { text: "Vintrell SQL Plentor"; flags: Theme.Heading; Layout.fillWidth: true }
            AccountMenu {
                id: accountMenu
                objectName: "accountMenu"
                model: window.account
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        StyledText { text: "Tables of SalesDb" }
        BusyNote { text: "Reading the schema of SalesDb"; Layout.fillWidth: true }
        StatusNote { text: "Connected to sql-test-01" }
        Item { Layout.fillHeight: true }
    }

    footer: StatusBar {
        tools: SmallToolButton { text: "Log" }
    }
}
