import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The database picker over a PickDatabaseViewModel. Cancel is the cancel button (Escape); no
// button is the default, so Enter picks nothing. The selection is the view model's: a row is
// selected only by the user's click or arrow key, never because a list arrived. The window
// service closes it on the model's isDone and keeps it centred as its height follows the content.
DialogWindow {
    id: dialog
    required property PickDatabaseViewModel model
    title: dialog.model.title
    width: 640
    fitHeight: Math.min(780, body.implicitHeight + 40)
    // The list gives up its room before anything scrolls.
    scrollHeight: Math.min(dialog.fitHeight, topBlock.implicitHeight + bottomBlock.implicitHeight + 24 + 40 + 60)
    cancelButton: cancelButton

    ColumnLayout {
        id: body
        x: 20
        y: 20
        width: dialog.width - 40
        height: parent.height - 40
        spacing: 0

        ColumnLayout {
            id: topBlock
            objectName: "TopBlock"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            spacing: 10

            StyledText {
                Layout.fillWidth: true
                flags: Theme.Heading
                wrapMode: Text.Wrap
                text: dialog.model.title
            }
            RowLayout {
                spacing: 16
                RadioButton {
                    objectName: "AzureMode"
                    text: "Azure SQL"
                    checked: dialog.model.isAzure
                    onClicked: dialog.model.isAzure = true
                }
                RadioButton {
                    objectName: "ServerMode"
                    text: "SQL Server by name"
                    checked: !dialog.model.isAzure
                    onClicked: dialog.model.isAzure = false
                }
            }
            StyledText {
                objectName: "AzureNote"
                Layout.fillWidth: true
                visible: dialog.model.isAzure
                flags: Theme.Muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
                text: "Lists the Azure SQL databases your Vintrell account can see. Sign in first."
            }
            ColumnLayout {
                objectName: "ServerBlock"
                Layout.fillWidth: true
                visible: !dialog.model.isAzure
                spacing: 8

                TextField {
                    objectName: "ServerBox"
                    Layout.fillWidth: true
                    placeholderText: "Server, such as sqlhost, sqlhost\\instance or myserver.database.windows.net"
                    text: dialog.model.serverName
                    onTextEdited: dialog.model.serverName = text
                }
                RowLayout {
                    spacing: 16
                    RadioButton {
                        objectName: "WindowsSignIn"
                        text: "Windows account"
                        checked: dialog.model.useWindows
                        onClicked: dialog.model.useWindows = true
                    }
                    RadioButton {
                        objectName: "EntraSignIn"
                        text: "Entra account"
                        checked: dialog.model.useEntra
                        onClicked: dialog.model.useEntra = true
                    }
                    RadioButton {
                        objectName: "SqlLoginSignIn"
                        text: "SQL login"
                        checked: dialog.model.useSqlLogin
                        onClicked: dialog.model.useSqlLogin = true
                    }
                }
                GridLayout {
                    objectName: "LoginGrid"
                    Layout.fillWidth: true
                    visible: dialog.model.useSqlLogin
                    columns: 2
                    columnSpacing: 8

                    // Equal preferred widths, both filling: two columns of the same width.
                    TextField {
                        objectName: "LoginBox"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        placeholderText: "Login, such as sa"
                        text: dialog.model.userName
                        onTextEdited: dialog.model.userName = text
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 6
                        TextField {
                            objectName: "PasswordBox"
                            Layout.fillWidth: true
                            placeholderText: "Password"
                            echoMode: revealButton.checked ? TextInput.Normal : TextInput.Password
                            passwordCharacter: "\u2022"
                            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                            text: dialog.model.password
                            onTextEdited: dialog.model.password = text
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
                }
                CheckBox {
                    objectName: "RememberBox"
                    visible: dialog.model.useSqlLogin
                    text: "Remember the password in the system's secure store"
                    checked: dialog.model.rememberPassword
                    onToggled: dialog.model.rememberPassword = checked
                }
                CheckBox {
                    objectName: "TrustBox"
                    text: "Trust the server's certificate"
                    checked: dialog.model.trustServerCertificate
                    onToggled: dialog.model.trustServerCertificate = checked
                }
                StyledText {
                    Layout.fillWidth: true
                    flags: Theme.Muted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    text: "Windows and Entra need no password; Entra uses the account signed in at the top right. A SQL login's password is kept until the app closes, or in the system's secure store if you tick Remember; never in a file. Trust the certificate only for servers on your own network with a self-signed one."
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "ListButton"
                    text: "List databases"
                    enabled: dialog.model.listCommand.canRun
                    onClicked: dialog.model.listCommand.execute()
                }
                BusyNote {
                    objectName: "ListBusy"
                    Layout.alignment: Qt.AlignVCenter
                    visible: dialog.model.isBusy
                }
                StyledText {
                    objectName: "StatusText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    flags: Theme.Muted
                    wrapMode: Text.Wrap
                    visible: dialog.model.status.length > 0
                    text: dialog.model.status
                }
            }
        }

        ListView {
            id: list
            objectName: "ChoiceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(400, contentHeight)
            Layout.maximumHeight: 400
            clip: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.model.choices
            currentIndex: dialog.model.selectedIndex
            highlightFollowsCurrentItem: false
            ScrollBar.vertical: ScrollBar {}
            Keys.onUpPressed: dialog.model.moveSelection(-1)
            Keys.onDownPressed: dialog.model.moveSelection(1)

            delegate: ItemDelegate {
                id: choice
                required property int index
                required property DatabaseChoiceViewModel modelData
                objectName: "Choice" + choice.index
                width: ListView.view.width
                // The linter of this Qt version does not follow the view's ids into a delegate.
                highlighted: choice.index === dialog.model.selectedIndex // qmllint disable unqualified
                topPadding: 2
                bottomPadding: 2
                onClicked: { list.forceActiveFocus(); dialog.model.select(choice.index) } // qmllint disable unqualified
                contentItem: ColumnLayout {
                    spacing: 1
                    StyledText {
                        Layout.fillWidth: true
                        font.weight: 600
                        text: choice.modelData.label
                    }
                    StyledText {
                        Layout.fillWidth: true
                        flags: Theme.Muted
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        text: choice.modelData.detail
                    }
                }
            }
        }

        ColumnLayout {
            id: bottomBlock
            objectName: "BottomBlock"
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 10

            TextField {
                objectName: "DatabaseBox"
                Layout.fillWidth: true
                visible: !dialog.model.isAzure
                placeholderText: "Or type a database's name"
                text: dialog.model.databaseName
                onTextEdited: dialog.model.databaseName = text
            }
            StyledText {
                objectName: "StoreNote"
                Layout.fillWidth: true
                flags: Theme.Muted
                wrapMode: Text.Wrap
                visible: dialog.model.storeNote.length > 0
                text: dialog.model.storeNote
            }
            StyledText {
                objectName: "ErrorText"
                Layout.fillWidth: true
                flags: Theme.Error
                wrapMode: Text.Wrap
                visible: dialog.model.error.length > 0
                text: dialog.model.error
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 10
                Button {
                    objectName: "PickButton"
                    text: "Use this database"
                    highlighted: true
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 5
                    bottomPadding: 5
                    enabled: !dialog.model.isBusy && dialog.model.pickCommand.canRun
                    onClicked: dialog.model.pickCommand.execute()
                }
                Button {
                    id: cancelButton
                    objectName: "CancelButton"
                    text: "Cancel"
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 5
                    bottomPadding: 5
                    onClicked: dialog.host.cancel()
                }
            }
        }
    }
}
