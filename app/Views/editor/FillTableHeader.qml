import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The head of the picked table's details: its name, the command that sets its columns back to
// automatic, why it is left out, its notes and, while it is not ticked, how to fill it.
ColumnLayout {
    id: header
    // Null for a moment while the page is made and handed its editor.
    required property FillViewModel model
    readonly property FillTableViewModel table: header.model ? header.model.selectedTable : null

    objectName: "TableHeader"
    spacing: 4
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        StyledText {
            objectName: "TableHeading"
            Layout.fillWidth: true
            flags: Theme.Heading
            elide: Text.ElideRight
            text: header.table ? header.table.name : ""
        }
        Button {
            objectName: "ResetColumnsButton"
            text: "Set every column back to automatic"
            leftPadding: 10
            rightPadding: 10
            topPadding: 3
            bottomPadding: 3
            Layout.alignment: Qt.AlignVCenter
            enabled: header.model ? header.model.resetColumnsCommand.canRun : false
            onClicked: header.model.resetColumnsCommand.execute()
        }
    }
    StyledText {
        objectName: "LeftOutWhy"
        Layout.fillWidth: true
        flags: Theme.Error
        wrapMode: Text.Wrap
        visible: header.table ? header.table.isLeftOut : false
        text: header.table ? header.table.leftOutWhy : ""
    }
    Repeater {
        model: header.table ? header.table.notes : []
        delegate: StyledText {
            required property string modelData
            objectName: "TableNote"
            Layout.fillWidth: true
            Layout.topMargin: 1
            Layout.bottomMargin: 1
            flags: Theme.Muted
            font.pixelSize: 12
            wrapMode: Text.Wrap
            text: modelData
        }
    }
    StyledText {
        objectName: "TickHint"
        flags: Theme.Muted
        visible: header.table ? !header.table.isChecked : false
        text: "Tick the table to fill it and choose how its columns are filled."
    }
}
