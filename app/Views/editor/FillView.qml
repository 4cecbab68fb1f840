import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// The fill editor page: the database card, the options and commands, the run's lines, the table
// list and, for the picked table, its columns and a preview. `model` is the FillViewModel; the
// page keeps nothing of its own. Its one handler is the card's double-click, which runs the main
// view model's change-database command when the page sits in the main window.
Item {
    id: page
    property QtObject model
    readonly property QtObject table: page.model ? page.model.selectedTable : null
    readonly property QtObject preview: page.model ? page.model.preview : null
    readonly property bool busy: page.model ? page.model.isBusy : false
    readonly property bool filling: page.model ? page.model.isFilling : false

    implicitWidth: 1000
    implicitHeight: 700
    // The smallest size at which every control keeps its room: the body's least width or the
    // command row's, whichever is wider; the top region and a few rows of the body below it.
    readonly property real minimumWidth: Math.max(body.Layout.minimumWidth, commandRow.implicitWidth)
    readonly property real minimumHeight: top.implicitHeight + top.Layout.bottomMargin + 240

    // The change-database command of the window's model when the page sits in the main window,
    // else null: the card's double-click runs it only then, and only when it can run.
    readonly property QtObject changeDatabase: page.Window.window && page.Window.window.model
                                               && page.Window.window.model.changeDatabaseCommand
                                               ? page.Window.window.model.changeDatabaseCommand : null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            id: top
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            spacing: 8

            Control {
                id: card
                objectName: "DatabaseCard"
                Layout.maximumWidth: 560
                Layout.preferredWidth: Math.min(560, cardBody.implicitWidth + leftPadding + rightPadding)
                leftPadding: 16
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                hoverEnabled: true
                background: Rectangle {
                    radius: 4
                    color: Universal.chromeMediumLowColor
                    Rectangle {
                        width: 4
                        height: parent.height
                        radius: 2
                        color: "#D9A300"
                    }
                }
                contentItem: ColumnLayout {
                    id: cardBody
                    spacing: 1
                    StyledText {
                        flags: Theme.Column
                        text: "DATABASE"
                    }
                    StyledText {
                        objectName: "DatabaseTitle"
                        Layout.fillWidth: true
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        text: page.model ? page.model.title : ""
                    }
                    StyledText {
                        objectName: "DatabaseDetail"
                        Layout.fillWidth: true
                        flags: Theme.Muted
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        text: page.model ? page.model.detail : ""
                        HoverHandler { id: detailHover }
                        PlainToolTip { id: detailTip; text: parent.text; shown: detailHover.hovered && parent.truncated }
                    }
                }
                PlainToolTip {
                    text: "The database the fill adds rows to. Double-click to pick another."
                    shown: card.hovered && !detailTip.shown
                }
                MouseArea {
                    objectName: "DatabaseCardArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    propagateComposedEvents: true
                    enabled: page.changeDatabase ? page.changeDatabase.canRun === true : false
                    onDoubleClicked: page.changeDatabase.execute()
                }
            }

            Flow {
                objectName: "OptionRow"
                Layout.fillWidth: true
                enabled: !page.busy
                spacing: 0

                RowLayout {
                    spacing: 8
                    height: implicitHeight + 6
                    StyledText { text: "Seed"; Layout.alignment: Qt.AlignVCenter }
                    NumberBox {
                        objectName: "SeedBox"
                        Layout.preferredWidth: 130
                        value: page.model ? page.model.seed : null
                        minimum: 0
                        maximum: 2147483647
                        step: 1
                        spinner: true
                        onEdited: value => page.model.seed = value
                        PlainToolTip {
                            text: "The number every random choice starts from. The same seed makes the same rows."
                            shown: parent.hovered
                        }
                    }
                    Item { width: 12; height: 1 }
                }
                RowLayout {
                    spacing: 8
                    height: implicitHeight + 6
                    StyledText { text: "Language"; Layout.alignment: Qt.AlignVCenter }
                    ComboBox {
                        id: languageList
                        objectName: "LanguageList"
                        Layout.preferredWidth: 200
                        model: page.model ? page.model.locales : []
                        textRole: "label"
                        currentIndex: page.model ? page.model.selectedLocaleIndex : -1
                        onActivated: index => page.model.selectedLocaleIndex = index
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            width: languageList.width
                            highlighted: languageList.highlightedIndex === index
                            contentItem: StyledText { text: modelData.label }
                        }
                        PlainToolTip {
                            text: "The language names, addresses and phone numbers are made in"
                            shown: languageList.hovered
                        }
                    }
                    Item { width: 12; height: 1 }
                }
                CheckBox {
                    objectName: "EmptyFirstBox"
                    text: "Empty tables first"
                    rightPadding: 20
                    checked: page.model ? page.model.emptyFirst : false
                    onToggled: page.model.emptyFirst = checked
                    PlainToolTip { text: "Delete the tables' rows before filling them"; shown: parent.hovered }
                }
                CheckBox {
                    objectName: "FireTriggersBox"
                    text: "Let triggers fire"
                    rightPadding: 20
                    checked: page.model ? page.model.fireTriggers : false
                    onToggled: page.model.fireTriggers = checked
                    PlainToolTip { text: "Let the tables' triggers fire as rows go in"; shown: parent.hovered }
                }
                CheckBox {
                    objectName: "CheckConstraintsBox"
                    text: "Check constraints"
                    checked: page.model ? page.model.checkConstraints : false
                    onToggled: page.model.checkConstraints = checked
                    PlainToolTip {
                        text: "Check rows against check constraints and foreign keys as they go in. Off is faster, but SQL Server then stops trusting them."
                        shown: parent.hovered
                    }
                }
            }

            RowLayout {
                id: commandRow
                objectName: "CommandRow"
                spacing: 8
                Button {
                    objectName: "ReadButton"
                    text: "Read again"
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 5
                    bottomPadding: 5
                    enabled: page.model ? (!page.busy && page.model.readCommand.canRun) : false
                    onClicked: page.model.readCommand.execute()
                    PlainToolTip { text: "Read the database's tables and rows again (F5). This only reads."; shown: parent.hovered }
                }
                Button {
                    objectName: "ReadCancelButton"
                    text: "Cancel"
                    visible: page.busy
                    enabled: page.model ? page.model.readCancelCommand.canRun : false
                    onClicked: page.model.readCancelCommand.execute()
                }
                Button {
                    objectName: "PreviewButton"
                    text: "Preview rows"
                    enabled: page.model ? page.model.previewCommand.canRun : false
                    onClicked: page.model.previewCommand.execute()
                    PlainToolTip { text: "Show the first rows the fill would add to the picked table. Nothing is written."; shown: parent.hovered }
                }
                Button {
                    objectName: "SaveScriptButton"
                    text: "Save fill script..."
                    enabled: page.model ? page.model.saveScriptCommand.canRun : false
                    onClicked: page.model.saveScriptCommand.execute()
                    PlainToolTip { text: "Write the fill as a script, to review and run yourself. This only reads."; shown: parent.hovered }
                }
                Button {
                    objectName: "FillButton"
                    text: "Fill..."
                    highlighted: true
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 5
                    bottomPadding: 5
                    enabled: page.model ? page.model.fillCommand.canRun : false
                    onClicked: page.model.fillCommand.execute()
                    PlainToolTip { text: "Add the rows now, in one transaction. Asks first."; shown: parent.hovered }
                }
                Button {
                    objectName: "OpenScriptButton"
                    text: "Open script"
                    visible: page.model ? page.model.scriptPath.length > 0 : false
                    enabled: page.model ? page.model.openScriptCommand.canRun : false
                    onClicked: page.model.openScriptCommand.execute()
                }
            }

            BusyNote {
                objectName: "BusyNote"
                Layout.fillWidth: true
                visible: page.busy
                text: page.model ? page.model.progress : ""
            }
            StyledText {
                objectName: "ErrorLine"
                Layout.fillWidth: true
                flags: Theme.Error
                wrapMode: Text.Wrap
                visible: text.length > 0
                text: page.model ? page.model.error : ""
            }
            StatusNote {
                objectName: "StatusNote"
                Layout.fillWidth: true
                text: page.model ? page.model.message : ""
            }
            StyledText {
                objectName: "PlanLine"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                visible: text.length > 0
                text: page.model ? page.model.summary : ""
            }
            ScrollView {
                objectName: "ProblemList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(110, problemColumn.implicitHeight)
                visible: page.model ? page.model.hasProblems : false
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                clip: true
                Column {
                    id: problemColumn
                    width: parent.width
                    Repeater {
                        model: page.model ? page.model.problems : []
                        delegate: TextEdit {
                            required property string modelData
                            objectName: "Problem"
                            width: problemColumn.width
                            topPadding: 1
                            bottomPadding: 1
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            color: Theme.errorColor
                            font.pixelSize: 14
                            text: modelData
                        }
                    }
                }
            }
        }

        SplitView {
            id: body
            objectName: "Body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 720
            orientation: Qt.Horizontal
            handle: Item {
                implicitWidth: 12
            }

            ColumnLayout {
                objectName: "TablesPane"
                SplitView.preferredWidth: 400
                SplitView.minimumWidth: 200
                // The tables give way before the details do, so a column row keeps its generator
                // list and its captions apart at the body's least width.
                SplitView.maximumWidth: Math.max(200, body.width - 12 - details.SplitView.minimumWidth)
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.bottomMargin: 6
                    spacing: 8
                    CheckBox {
                        objectName: "TickAllBox"
                        padding: 0
                        tristate: true
                        enabled: !page.busy
                        Layout.alignment: Qt.AlignVCenter
                        checkState: !page.model || page.model.allTicked === undefined || page.model.allTicked === null
                                    ? Qt.PartiallyChecked : (page.model.allTicked ? Qt.Checked : Qt.Unchecked)
                        // The box shows the model's state and never flips itself: from "in between"
                        // a click ticks all, otherwise it flips.
                        checkable: false
                        onClicked: page.model.allTicked = (checkState !== Qt.Checked)
                        PlainToolTip { text: "Tick or clear every table on show"; shown: parent.hovered }
                    }
                    StyledText {
                        flags: Theme.Column
                        text: "TABLES"
                        Layout.alignment: Qt.AlignVCenter
                    }
                    TextField {
                        objectName: "FilterBox"
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        placeholderText: "Filter by name"
                        text: page.model ? page.model.filter : ""
                        onTextEdited: page.model.filter = text
                    }
                }
                ListView {
                    id: tableList
                    objectName: "TableList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    enabled: !page.filling
                    model: page.model ? page.model.shownTables : null
                    // A new filter inserts and removes rows of the model, which a list view lays
                    // out only on its next frame: lay them out at once, so that the rows on show
                    // match the filter as soon as it is typed, as they did when the list was new.
                    readonly property int shownCount: model ? model.count : 0
                    onShownCountChanged: forceLayout()
                    ScrollBar.vertical: ScrollBar { }
                    // The row takes its table from the model's "table" role.
                    delegate: FillTableRow {
                        width: tableList.width
                        selectedRow: table === page.table
                        onClicked: page.model.selectedTable = table
                    }
                }
            }

            Item {
                id: details
                objectName: "DetailsPane"
                SplitView.fillWidth: true
                SplitView.minimumWidth: 440

                StyledText {
                    objectName: "PickHint"
                    anchors.centerIn: parent
                    flags: Theme.Muted
                    visible: page.model ? page.model.showsPickHint : false
                    text: "Pick a table to see how its columns are filled."
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    visible: page.table !== null

                    ColumnLayout {
                        objectName: "TableHeader"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            StyledText {
                                objectName: "TableHeading"
                                Layout.fillWidth: true
                                flags: Theme.Heading
                                elide: Text.ElideRight
                                text: page.table ? page.table.name : ""
                            }
                            Button {
                                objectName: "ResetColumnsButton"
                                text: "Set every column back to automatic"
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 3
                                bottomPadding: 3
                                Layout.alignment: Qt.AlignVCenter
                                enabled: page.model ? page.model.resetColumnsCommand.canRun : false
                                onClicked: page.model.resetColumnsCommand.execute()
                            }
                        }
                        StyledText {
                            objectName: "LeftOutWhy"
                            Layout.fillWidth: true
                            flags: Theme.Error
                            wrapMode: Text.Wrap
                            visible: page.table ? page.table.isLeftOut : false
                            text: page.table ? page.table.leftOutWhy : ""
                        }
                        Repeater {
                            model: page.table ? page.table.notes : []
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
                            visible: page.table ? !page.table.isChecked : false
                            text: "Tick the table to fill it and choose how its columns are filled."
                        }
                    }

                    ColumnLayout {
                        objectName: "DetailTabs"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: 0
                        visible: page.table ? page.table.hasColumns : false
                        enabled: !page.filling

                        TabBar {
                            id: tabs
                            objectName: "DetailTabBar"
                            Layout.fillWidth: true
                            TabItem {
                                objectName: "ColumnsTab"
                                text: "Columns"
                                width: implicitWidth
                                onClicked: page.model.detailTab = 0
                            }
                            TabItem {
                                objectName: "PreviewTab"
                                text: "Preview"
                                width: implicitWidth
                                onClicked: page.model.detailTab = 1
                            }
                        }
                        Binding {
                            target: tabs
                            property: "currentIndex"
                            value: page.model ? page.model.detailTab : 0
                        }
                        StackLayout {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            currentIndex: page.model ? page.model.detailTab : 0

                            ColumnLayout {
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
                                            model: page.table ? page.table.columns : null
                                            // The row takes its column from the model's "column" role.
                                            delegate: FillColumnRow {
                                                width: columnRows.width
                                            }
                                        }
                                    }
                                }
                            }

                            ColumnLayout {
                                objectName: "PreviewPage"
                                spacing: 0
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.topMargin: 8
                                    Layout.bottomMargin: 8
                                    spacing: 6
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 10
                                        Button {
                                            objectName: "PreviewTabButton"
                                            text: "Preview rows"
                                            leftPadding: 10
                                            rightPadding: 10
                                            topPadding: 4
                                            bottomPadding: 4
                                            Layout.alignment: Qt.AlignTop
                                            enabled: page.model ? page.model.previewCommand.canRun : false
                                            onClicked: page.model.previewCommand.execute()
                                        }
                                        StyledText {
                                            objectName: "PreviewText"
                                            Layout.fillWidth: true
                                            Layout.alignment: Qt.AlignVCenter
                                            flags: Theme.Muted
                                            wrapMode: Text.Wrap
                                            text: page.preview ? page.preview.text : ""
                                        }
                                    }
                                    Repeater {
                                        model: page.preview ? page.preview.notes : []
                                        delegate: StyledText {
                                            required property string modelData
                                            objectName: "PreviewNote"
                                            Layout.fillWidth: true
                                            Layout.topMargin: 1
                                            Layout.bottomMargin: 1
                                            flags: Theme.Muted
                                            font.pixelSize: 12
                                            wrapMode: Text.Wrap
                                            text: modelData
                                        }
                                    }
                                }
                                ScrollView {
                                    id: gridScroll
                                    objectName: "PreviewGrid"
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    clip: true
                                    contentWidth: grid.implicitWidth
                                    contentHeight: grid.implicitHeight
                                    Column {
                                        id: grid
                                        Row {
                                            Repeater {
                                                model: page.preview ? page.preview.columns : []
                                                delegate: PreviewCell {
                                                    required property var modelData
                                                    objectName: "PreviewHeader"
                                                    width: modelData.width
                                                    text: modelData.name
                                                    header: true
                                                }
                                            }
                                        }
                                        Repeater {
                                            model: page.preview ? page.preview.rows : []
                                            delegate: Row {
                                                required property var modelData
                                                Repeater {
                                                    model: modelData.cells
                                                    delegate: PreviewCell {
                                                        required property var modelData
                                                        objectName: "PreviewCellItem"
                                                        width: modelData.width
                                                        text: modelData.text
                                                        isNull: modelData.isNull
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
