import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// One table of the fill editor's list: its tick, name, rows now, the rows to add while ticked,
// and a badge when it is left out ("failed") or has notes ("differs"), which can be both.
ItemDelegate {
    id: row
    required property FillTableViewModel table
    property bool selectedRow: false

    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    highlighted: row.selectedRow

    // Handed over rather than declared inside, so its ids are made with the row.
    contentItem: rowBody

    RowLayout {
        id: rowBody
        spacing: 8

        CheckBox {
            id: tick
            objectName: "TableTick"
            padding: 0
            Layout.alignment: Qt.AlignVCenter
            checked: row.table.isChecked
            onToggled: row.table.isChecked = tick.checked
            PlainToolTip { text: "Tick to fill this table"; shown: tick.hovered }
        }
        // In a narrow row the name keeps its room before the rows it holds now do; cut, it keeps
        // its start and its end, where the names of one schema differ.
        StyledText {
            id: tableName
            objectName: "TableName"
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(tableName.implicitWidth, 96)
            Layout.alignment: Qt.AlignVCenter
            elide: Text.ElideMiddle
            text: row.table.name
            PlainToolTip { text: row.table.name; shown: nameHover.hovered && tableName.truncated }
            HoverHandler { id: nameHover }
        }
        StyledText {
            id: rowsNow
            objectName: "RowsNow"
            Layout.maximumWidth: rowsNow.implicitWidth
            Layout.alignment: Qt.AlignVCenter
            flags: Theme.Muted
            font.pixelSize: 12
            elide: Text.ElideRight
            text: row.table.rowsNowText
            PlainToolTip { text: row.table.rowsNowText; shown: nowHover.hovered && rowsNow.truncated }
            HoverHandler { id: nowHover }
        }
        // The box's room stays while it is hidden, so that ticking or clearing a table never
        // changes the row's height (nor moves the rows below it under the pointer).
        Item {
            Layout.preferredWidth: 110
            Layout.preferredHeight: rowsBox.implicitHeight
            Layout.alignment: Qt.AlignVCenter

            NumberBox {
                id: rowsBox
                objectName: "RowsBox"
                anchors.fill: parent
                visible: row.table.isChecked
                value: row.table.rows
                minimum: 0
                maximum: 100000000
                step: 100
                grouped: true
                horizontalAlignment: TextInput.AlignRight
                topPadding: 2
                bottomPadding: 2
                leftPadding: 6
                onEdited: value => row.table.rows = value
                PlainToolTip { text: "How many rows to add"; shown: rowsBox.hovered }
            }
        }
        Tag {
            id: badge
            objectName: "TableTag"
            // The badge's classes, for the look and for tests: left out, has notes, or both.
            property bool failed: row.table.isLeftOut
            property bool differs: row.table.hasNotes
            Layout.leftMargin: 0
            visible: row.table.hasTag
            kind: badge.failed ? Theme.Failed : (badge.differs ? Theme.Differs : Theme.Neutral)
            text: row.table.tagText
            PlainToolTip { text: row.table.tagTip; shown: tagHover.hovered }
            HoverHandler { id: tagHover }

            Rectangle {
                // A left-out table with notes: the "differs" colour rings the "failed" badge.
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: Theme.tagForeground(Theme.Differs, Universal.foreground)
                visible: badge.failed && badge.differs
            }
        }
    }
}
