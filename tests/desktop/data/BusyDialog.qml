import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop

// A dialog without a status bar: its busy note and status note show in place.
AppWindow {
    width: 420
    height: 160
    title: "Choose a database"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        StyledText { text: "Databases on sql-test-01"; flags: Theme.Heading }
        BusyNote { text: "Listing databases"; Layout.fillWidth: true }
        StatusNote { text: "3 databases found so far." }
        Item { Layout.fillHeight: true }
    }
}
