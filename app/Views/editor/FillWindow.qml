import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// Asks before a fill, with its two choices. Cancel is both the default and the cancel button, so
// Enter, Escape and the title bar's close all leave the answer unset; only Fill marks it accepted.
DialogWindow {
    id: dialog
    required property FillChoicesViewModel model
    title: dialog.model.title
    width: 600
    fitHeight: body.implicitHeight + 40
    defaultButton: cancelButton
    cancelButton: cancelButton

    ColumnLayout {
        id: body
        x: 20
        y: 20
        width: dialog.width - 40
        spacing: 12

        StyledText {
            objectName: "Heading"
            Layout.fillWidth: true
            flags: Theme.Heading
            wrapMode: Text.Wrap
            text: dialog.model.title
        }
        StyledText {
            objectName: "Detail"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.model.detail
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            CheckBox {
                objectName: "BackUpBox"
                text: "Back up the database first"
                enabled: dialog.model.canBackUp
                checked: dialog.model.backUp
                onToggled: dialog.model.backUp = checked
            }
            StyledText {
                objectName: "BackUpNote"
                Layout.fillWidth: true
                Layout.leftMargin: 28
                flags: Theme.Muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
                text: dialog.model.backUpNote
            }
        }
        CheckBox {
            objectName: "ReadAfterBox"
            text: "Read the database again after the fill"
            checked: dialog.model.readAfter
            onToggled: dialog.model.readAfter = checked
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6
            spacing: 10
            Button {
                id: fillButton
                objectName: "FillButton"
                text: "Fill"
                highlighted: true
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                onClicked: { dialog.model.accepted = true; dialog.host.finish(true) }
            }
            Button {
                id: cancelButton
                objectName: "CancelButton"
                text: "Cancel"
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                onClicked: dialog.host.finish(false)
            }
        }
    }
}
