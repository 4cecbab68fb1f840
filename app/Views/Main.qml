import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1100
    height: 720
    visible: true
    title: "Vintrell SQL Plentor"

    Label {
        anchors.centerIn: parent
        text: "No saved fills yet."
        textFormat: Text.PlainText
    }
}
