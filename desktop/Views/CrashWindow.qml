import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// A failure the app did not expect, now or last time, with its scrubbed report. Close is both
// the default and the cancel button.
DialogWindow {
    id: dialog
    required property CrashViewModel model
    title: dialog.model.title
    width: 680
    fitHeight: body.implicitHeight + 40
    defaultButton: closeButton
    cancelButton: closeButton

    ColumnLayout {
        id: body
        x: 20
        y: 20
        width: dialog.width - 40
        spacing: 10

        StyledText {
            objectName: "HeadingText"
            Layout.fillWidth: true
            flags: Theme.Heading
            text: dialog.model.heading
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "NoteText"
            Layout.fillWidth: true
            text: dialog.model.note
            wrapMode: Text.Wrap
        }
        StyledText {
            Layout.fillWidth: true
            flags: Theme.Muted
            font.pixelSize: 12
            text: "The details hold no passwords, connection strings or tokens."
            wrapMode: Text.Wrap
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 260
            TextArea {
                objectName: "DetailsBox"
                text: dialog.model.report
                readOnly: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                font.family: Theme.monoFamily
                font.pixelSize: 12
            }
        }
        RowLayout {
            Layout.topMargin: 4
            spacing: 8
            Button {
                objectName: "CopyButton"
                text: "Copy details"
                highlighted: true
                leftPadding: 14
                rightPadding: 14
                topPadding: 5
                bottomPadding: 5
                onClicked: dialog.model.copyDetails.execute()
            }
            Button {
                objectName: "EmailButton"
                text: "Email support"
                leftPadding: 14
                rightPadding: 14
                topPadding: 5
                bottomPadding: 5
                ToolTip.visible: hovered
                ToolTip.text: dialog.model.emailToolTip
                onClicked: dialog.model.emailSupport.execute()
            }
            Button {
                objectName: "LogsButton"
                text: "Open logs folder"
                leftPadding: 14
                rightPadding: 14
                topPadding: 5
                bottomPadding: 5
                onClicked: dialog.model.openLogs.execute()
            }
            StyledText {
                objectName: "StatusText"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.alignment: Qt.AlignVCenter
                text: dialog.model.status
            }
            Button {
                id: closeButton
                objectName: "CloseButton"
                text: "Close"
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                onClicked: dialog.host.finish(true)
            }
        }
    }
}
