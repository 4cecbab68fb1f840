import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// A yes-or-no question over its owner. No is both the default and the cancel button.
DialogWindow {
    id: dialog
    required property ConfirmViewModel model
    title: "Vintrell"
    width: 480
    fitHeight: body.implicitHeight + 40
    defaultButton: noButton
    cancelButton: noButton

    ColumnLayout {
        id: body
        x: 20
        y: 20
        width: dialog.width - 40
        spacing: 14

        StyledText {
            objectName: "QuestionText"
            Layout.fillWidth: true
            text: dialog.model.question
            font.pixelSize: 16
            font.weight: 600
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "DetailText"
            Layout.fillWidth: true
            flags: Theme.Muted
            text: dialog.model.detail
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            Button {
                id: yesButton
                objectName: "YesButton"
                text: "Yes"
                highlighted: true
                Layout.minimumWidth: 80
                onClicked: dialog.host.finish(true)
            }
            Button {
                id: noButton
                objectName: "NoButton"
                text: "No"
                Layout.minimumWidth: 80
                onClicked: dialog.host.finish(false)
            }
        }
    }
}
