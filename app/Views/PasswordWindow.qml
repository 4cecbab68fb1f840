import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// Asks for one SQL login's password. OK is the default button (Enter), Cancel the cancel button
// (Escape); both only forward to the view model, which says when to refocus, clear and close.
DialogWindow {
    id: dialog
    required property PasswordViewModel model
    title: "SQL login password"
    width: 460
    fitHeight: body.implicitHeight + 40
    defaultButton: okButton
    cancelButton: cancelButton

    ColumnLayout {
        id: body
        x: 20
        y: 20
        width: dialog.width - 40
        spacing: 10

        StyledText {
            objectName: "Heading"
            Layout.fillWidth: true
            flags: Theme.Heading
            wrapMode: Text.Wrap
            text: dialog.model.heading
        }
        StyledText {
            objectName: "Reason"
            Layout.fillWidth: true
            flags: Theme.Error
            wrapMode: Text.Wrap
            visible: dialog.model.reasonShown
            text: dialog.model.reason
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: passwordBox
                objectName: "PasswordBox"
                Layout.fillWidth: true
                focus: true
                placeholderText: "Password"
                echoMode: revealButton.checked ? TextInput.Normal : TextInput.Password
                passwordCharacter: "\u2022"
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            }
            Button {
                id: revealButton
                objectName: "RevealButton"
                checkable: true
                focusPolicy: Qt.NoFocus
                text: checked ? "Hide" : "Show"
                Accessible.name: checked ? "Hide the password" : "Show the password"
            }
        }
        CheckBox {
            objectName: "RememberBox"
            text: "Remember it in the system's secure store"
            checked: dialog.model.remember
            onToggled: dialog.model.remember = checked
        }
        StyledText {
            Layout.fillWidth: true
            flags: Theme.Muted
            font.pixelSize: 12
            wrapMode: Text.Wrap
            text: "Vintrell gives it to SQL Server only. Without Remember, it is kept until the app closes. It is never written to a file or log."
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            Button {
                id: okButton
                objectName: "OkButton"
                text: "OK"
                highlighted: true
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                onClicked: dialog.model.ok(passwordBox.text)
            }
            Button {
                id: cancelButton
                objectName: "CancelButton"
                text: "Cancel"
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                onClicked: dialog.model.cancel()
            }
        }
    }
}
