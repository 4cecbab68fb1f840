import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.App

// The editor's commands: read again (and cancel it), preview, save the script, fill, and open
// the script written last.
RowLayout {
    id: commands
    // Null for a moment while the page is made and handed its editor.
    required property FillRunsViewModel runs
    readonly property bool busy: commands.runs ? commands.runs.isBusy : false

    objectName: "CommandRow"
    spacing: 8
    Button {
        id: readButton
        objectName: "ReadButton"
        text: "Read again"
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
        enabled: commands.runs ? (!commands.busy && commands.runs.readCommand.canRun) : false
        onClicked: commands.runs.readCommand.execute()
        PlainToolTip { text: "Read the database's tables and rows again (F5). This only reads."; shown: readButton.hovered }
    }
    Button {
        objectName: "ReadCancelButton"
        text: "Cancel"
        visible: commands.busy
        enabled: commands.runs ? commands.runs.readCancelCommand.canRun : false
        onClicked: commands.runs.readCancelCommand.execute()
    }
    Button {
        id: previewButton
        objectName: "PreviewButton"
        text: "Preview rows"
        enabled: commands.runs ? commands.runs.previewCommand.canRun : false
        onClicked: commands.runs.previewCommand.execute()
        PlainToolTip { text: "Show the first rows the fill would add to the picked table. Nothing is written."; shown: previewButton.hovered }
    }
    Button {
        id: saveScriptButton
        objectName: "SaveScriptButton"
        text: "Save fill script..."
        enabled: commands.runs ? commands.runs.saveScriptCommand.canRun : false
        onClicked: commands.runs.saveScriptCommand.execute()
        PlainToolTip { text: "Write the fill as a script, to review and run yourself. This only reads."; shown: saveScriptButton.hovered }
    }
    Button {
        id: fillButton
        objectName: "FillButton"
        text: "Fill..."
        highlighted: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
        enabled: commands.runs ? commands.runs.fillCommand.canRun : false
        onClicked: commands.runs.fillCommand.execute()
        PlainToolTip { text: "Add the rows now, in one transaction. Asks first."; shown: fillButton.hovered }
    }
    Button {
        objectName: "OpenScriptButton"
        text: "Open script"
        visible: commands.runs ? commands.runs.scriptPath.length > 0 : false
        enabled: commands.runs ? commands.runs.openScriptCommand.canRun : false
        onClicked: commands.runs.openScriptCommand.execute()
    }
}
