import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The fill editor page: the database card, the options and commands, the run's lines, the table
// list and, for the picked table, its columns and a preview. `model` is the FillViewModel; the
// page keeps nothing of its own. Its one handler is the card's double-click, which runs
// `changeDatabase` when the host hands one over and it can run. Each part is a view of its own;
// the page lays them out.
Item {
    id: page
    // The main window loads the page by its address and hands it the editor just after, so the
    // page and its parts bear a moment without one.
    property FillViewModel model
    // The main window's change-database command; null where the page sits elsewhere.
    property AsyncCommand changeDatabase: null
    readonly property FillTableViewModel table: page.model ? page.model.selectedTable : null
    readonly property FillRunsViewModel runs: page.model ? page.model.runs : null
    readonly property bool busy: page.runs ? page.runs.isBusy : false
    readonly property bool filling: page.runs ? page.runs.isFilling : false

    // The smallest size at which every control keeps its room: the body's least width or the
    // command row's, whichever is wider; the top region and a few rows of the body below it. It is
    // the page's implicit size too, which a host that scrolls the page reads.
    readonly property real minimumWidth: Math.max(body.Layout.minimumWidth, commandRow.implicitWidth)
    readonly property real minimumHeight: top.implicitHeight + top.Layout.bottomMargin + 240
    implicitWidth: page.minimumWidth
    implicitHeight: page.minimumHeight

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            id: top
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            spacing: 8

            FillDatabaseCard {
                id: card
                Layout.maximumWidth: 560
                Layout.preferredWidth: Math.min(560, card.implicitContentWidth + card.leftPadding + card.rightPadding)
                model: page.model
                changeDatabase: page.changeDatabase
            }

            FillOptionsRow {
                Layout.fillWidth: true
                enabled: !page.busy
                options: page.model ? page.model.options : null
            }

            FillCommandRow {
                id: commandRow
                runs: page.runs
            }

            BusyNote {
                objectName: "BusyNote"
                Layout.fillWidth: true
                visible: page.busy
                text: page.runs ? page.runs.progress : ""
            }
            StyledText {
                id: errorLine
                objectName: "ErrorLine"
                Layout.fillWidth: true
                flags: Theme.Error
                wrapMode: Text.Wrap
                visible: errorLine.text.length > 0
                text: page.runs ? page.runs.error : ""
            }
            StatusNote {
                objectName: "StatusNote"
                Layout.fillWidth: true
                text: page.runs ? page.runs.message : ""
            }
            StyledText {
                id: planLine
                objectName: "PlanLine"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                visible: planLine.text.length > 0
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
                            // The linter of this Qt version does not follow the view's ids into a delegate.
                            width: problemColumn.width // qmllint disable unqualified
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

            FillTableList {
                SplitView.preferredWidth: 400
                SplitView.minimumWidth: 200
                // The tables give way before the details do, so a column row keeps its generator
                // list and its captions apart at the body's least width.
                SplitView.maximumWidth: Math.max(200, body.width - 12 - details.SplitView.minimumWidth)
                model: page.model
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

                    FillTableHeader {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        model: page.model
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

                            FillColumnGrid {
                                table: page.table
                            }

                            FillPreviewPage {
                                model: page.model
                            }
                        }
                    }
                }
            }
        }
    }
}
