import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The tables of the last read: the tick-all box, the name filter and the rows on show. Clicking
// a row picks its table.
ColumnLayout {
    id: tables
    // Null for a moment while the page is made and handed its editor.
    required property FillViewModel model
    readonly property bool busy: tables.model ? tables.model.runs.isBusy : false
    readonly property bool filling: tables.model ? tables.model.runs.isFilling : false
    readonly property FillTableViewModel picked: tables.model ? tables.model.selectedTable : null

    objectName: "TablesPane"
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.bottomMargin: 6
        spacing: 8
        CheckBox {
            id: tickAllBox
            objectName: "TickAllBox"
            padding: 0
            tristate: true
            enabled: !tables.busy
            Layout.alignment: Qt.AlignVCenter
            checkState: !tables.model || tables.model.allTicked === undefined || tables.model.allTicked === null
                        ? Qt.PartiallyChecked : (tables.model.allTicked ? Qt.Checked : Qt.Unchecked)
            // The box shows the model's state and never flips itself: from "in between"
            // a click ticks all, otherwise it flips.
            checkable: false
            onClicked: tables.model.allTicked = (tickAllBox.checkState !== Qt.Checked)
            PlainToolTip { text: "Tick or clear every table on show"; shown: tickAllBox.hovered }
        }
        StyledText {
            flags: Theme.Column
            text: "TABLES"
            Layout.alignment: Qt.AlignVCenter
        }
        TextField {
            id: filterBox
            objectName: "FilterBox"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            placeholderText: "Filter by name"
            text: tables.model ? tables.model.filter : ""
            onTextEdited: tables.model.filter = filterBox.text
        }
    }
    ListView {
        id: tableList
        objectName: "TableList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        enabled: !tables.filling
        model: tables.model ? tables.model.shownTables : null
        // A new filter inserts and removes rows of the model, which a list view lays
        // out only on its next frame: lay them out at once, so that the rows on show
        // match the filter as soon as it is typed, as they did when the list was new.
        readonly property int shownCount: tables.model ? tables.model.shownTables.count : 0
        onShownCountChanged: tableList.forceLayout()
        ScrollBar.vertical: ScrollBar { }
        // The row takes its table from the model's "table" role.
        delegate: FillTableRow {
            id: tableRow
            // The linter of this Qt version does not follow the view's ids into a delegate.
            width: tableList.width // qmllint disable unqualified
            selectedRow: tableRow.table === tables.picked // qmllint disable unqualified
            onClicked: tables.model.selectedTable = tableRow.table // qmllint disable unqualified
        }
    }
}
