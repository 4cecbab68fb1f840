import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The preview of the picked table: the command that makes it, what it says, its notes and the
// grid of the rows it made.
ColumnLayout {
    id: previewPage
    // Null for a moment while the page is made and handed its editor.
    required property FillViewModel model
    readonly property PreviewViewModel preview: previewPage.model ? previewPage.model.preview : null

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
                enabled: previewPage.model ? previewPage.model.runs.previewCommand.canRun : false
                onClicked: previewPage.model.runs.previewCommand.execute()
            }
            StyledText {
                objectName: "PreviewText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                flags: Theme.Muted
                wrapMode: Text.Wrap
                text: previewPage.preview ? previewPage.preview.text : ""
            }
        }
        Repeater {
            model: previewPage.preview ? previewPage.preview.notes : []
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
                    model: previewPage.preview ? previewPage.preview.columns : []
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
                model: previewPage.preview ? previewPage.preview.rows : []
                delegate: Row {
                    id: previewRow
                    required property var modelData
                    Repeater {
                        model: previewRow.modelData.cells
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
