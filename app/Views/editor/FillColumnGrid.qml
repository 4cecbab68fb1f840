import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The columns of the picked table under their captions, one row each.
ColumnLayout {
    id: grid
    // Null while no table is picked.
    required property FillTableViewModel table

    objectName: "ColumnsPage"
    spacing: 0
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.topMargin: 6
        Layout.bottomMargin: 4
        spacing: 10
        StyledText { objectName: "ColumnCaption"; flags: Theme.Column; text: "COLUMN"; Layout.preferredWidth: 150 }
        StyledText { objectName: "FillsWithCaption"; flags: Theme.Column; text: "FILLS WITH"; Layout.fillWidth: true }
        StyledText {
            objectName: "EmptyCaption"
            flags: Theme.Column
            text: "EMPTY %"
            Layout.preferredWidth: 76
            HoverHandler { id: emptyHover }
            PlainToolTip { text: "How many rows in a hundred leave the column empty (NULL)"; shown: emptyHover.hovered }
        }
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        clip: true
        Column {
            id: columnRows
            width: parent.width
            Repeater {
                model: grid.table ? grid.table.columns : null
                // The row takes its column from the model's "column" role.
                delegate: FillColumnRow {
                    // The linter of this Qt version does not follow the view's ids into a delegate.
                    width: columnRows.width // qmllint disable unqualified
                }
            }
        }
    }
}
