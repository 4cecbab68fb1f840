import QtQuick
import QtQuick.Controls
import Vintrell.Desktop

AppWindow {
    id: window
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: "Vintrell SQL Plentor"

    StyledText {
        anchors.centerIn: parent
        flags: Theme.Muted
        text: "No saved fills yet."
    }
}
