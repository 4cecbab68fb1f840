import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// One column of the picked table: its name and type, how it is filled, the share left empty,
// the editor of the chosen generator, the problem with it, and why it is filled so. Every text
// box writes back when it loses focus.
ListRow {
    id: row
    required property FillColumnViewModel column

    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6

    // Handed over rather than declared inside, so its ids are made with the row.
    contentItem: rowBody

    GridLayout {
        id: rowBody
        columns: 3
        columnSpacing: 10
        rowSpacing: 4

        StyledText {
            id: columnName
            objectName: "ColumnName"
            Layout.preferredWidth: 150
            Layout.maximumWidth: 150
            Layout.alignment: Qt.AlignVCenter
            elide: Text.ElideRight
            font.weight: row.column.isChosen ? Font.Bold : Font.Normal
            text: row.column.name
            HoverHandler { id: nameHover }
            PlainToolTip { text: row.column.name; shown: nameHover.hovered && columnName.truncated }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: row.column.canChoose ? generatorList.implicitHeight : fixedText.implicitHeight
            ComboBox {
                id: generatorList
                objectName: "GeneratorList"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: row.column.canChoose
                model: row.column.choices
                textRole: "label"
                currentIndex: row.column.selectedIndex
                onActivated: index => row.column.selectedIndex = index
                popup.height: Math.min(420, generatorList.popup.contentItem.implicitHeight + 2)
                delegate: ItemDelegate {
                    id: generator
                    required property GeneratorChoiceViewModel modelData
                    required property int index
                    // The linter of this Qt version does not follow the view's ids into a delegate.
                    width: generatorList.width // qmllint disable unqualified
                    highlighted: generatorList.highlightedIndex === generator.index // qmllint disable unqualified
                    contentItem: RowLayout {
                        spacing: 12
                        StyledText {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            text: generator.modelData.label
                        }
                        StyledText {
                            flags: Theme.Muted
                            font.pixelSize: 11
                            Layout.alignment: Qt.AlignVCenter
                            text: generator.modelData.group
                        }
                    }
                }
            }
            StyledText {
                id: fixedText
                objectName: "FixedText"
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.column.canChoose
                text: row.column.fixedText
            }
        }
        NumberBox {
            id: nullPercentBox
            objectName: "NullPercentBox"
            Layout.preferredWidth: 76
            opacity: row.column.canBeEmpty ? 1 : 0
            enabled: row.column.canBeEmpty
            value: row.column.nullPercent
            minimum: 0
            maximum: 100
            step: 5
            horizontalAlignment: TextInput.AlignRight
            onEdited: value => row.column.nullPercent = value
            PlainToolTip { text: "How many rows in a hundred leave it empty (NULL)"; shown: nullPercentBox.hovered }
        }

        StyledText {
            id: columnType
            objectName: "ColumnType"
            Layout.preferredWidth: 150
            Layout.maximumWidth: 150
            Layout.alignment: Qt.AlignTop
            flags: Theme.Muted
            font.pixelSize: 12
            elide: Text.ElideRight
            text: row.column.typeText
            HoverHandler { id: typeHover }
            PlainToolTip { text: row.column.typeText; shown: typeHover.hovered && columnType.truncated }
        }
        ColumnLayout {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            spacing: 6

            Flow {
                Layout.fillWidth: true
                visible: row.column.showsNumbers
                spacing: 6
                TextField {
                    objectName: "MinBox"
                    width: 130
                    placeholderText: "Smallest"
                    text: row.column.min
                    onEditingFinished: row.column.min = text
                }
                TextField {
                    objectName: "MaxBox"
                    width: 130
                    placeholderText: "Largest"
                    text: row.column.max
                    onEditingFinished: row.column.max = text
                }
            }
            Flow {
                Layout.fillWidth: true
                visible: row.column.showsDates
                spacing: 6
                TextField {
                    objectName: "FromBox"
                    width: 170
                    placeholderText: "Earliest, yyyy-mm-dd"
                    text: row.column.from
                    onEditingFinished: row.column.from = text
                }
                TextField {
                    objectName: "ToBox"
                    width: 170
                    placeholderText: "Latest, yyyy-mm-dd"
                    text: row.column.to
                    onEditingFinished: row.column.to = text
                }
            }
            TextArea {
                objectName: "ValuesBox"
                Layout.fillWidth: true
                Layout.minimumHeight: 60
                Layout.maximumHeight: 140
                visible: row.column.showsList
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                placeholderText: "One value per line"
                text: row.column.values
                onEditingFinished: row.column.values = text
            }
            TextField {
                objectName: "PatternBox"
                Layout.fillWidth: true
                visible: row.column.showsPattern
                font.family: Theme.monoFamily
                placeholderText: "Such as [A-Z]{3}-[0-9]{4}"
                text: row.column.pattern
                onEditingFinished: row.column.pattern = text
            }
            TextArea {
                objectName: "QueryBox"
                Layout.fillWidth: true
                Layout.minimumHeight: 54
                Layout.maximumHeight: 140
                visible: row.column.showsQuery
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.family: Theme.monoFamily
                placeholderText: "Such as SELECT Name FROM dbo.Names"
                text: row.column.query
                onEditingFinished: row.column.query = text
            }
            RowLayout {
                Layout.fillWidth: true
                visible: row.column.showsCsv
                spacing: 6
                TextField {
                    objectName: "FileBox"
                    Layout.fillWidth: true
                    placeholderText: "The CSV file"
                    text: row.column.file
                    onEditingFinished: row.column.file = text
                }
                Button {
                    objectName: "BrowseButton"
                    text: "Browse..."
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 4
                    bottomPadding: 4
                    enabled: row.column.browseCommand.canRun
                    onClicked: row.column.browseCommand.execute()
                }
                TextField {
                    id: fileColumnBox
                    objectName: "FileColumnBox"
                    Layout.preferredWidth: 110
                    placeholderText: "Its column"
                    text: row.column.fileColumn
                    onEditingFinished: row.column.fileColumn = text
                    PlainToolTip {
                        text: "The column's name in the first line, or its number from 1. The first column when empty."
                        shown: fileColumnBox.hovered
                    }
                }
            }
            StyledText {
                objectName: "ColumnProblem"
                Layout.fillWidth: true
                visible: row.column.problem.length > 0
                flags: Theme.Error
                font.pixelSize: 12
                wrapMode: Text.Wrap
                text: row.column.problem
            }
        }

        StyledText {
            objectName: "ColumnWhy"
            Layout.columnSpan: 3
            Layout.fillWidth: true
            flags: Theme.Muted
            font.pixelSize: 12
            wrapMode: Text.Wrap
            text: row.column.why
        }
    }
}
