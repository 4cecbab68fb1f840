import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// The desktop settings. Save is the default button (Enter), Cancel the cancel button (Escape).
DialogWindow {
    id: dialog
    required property SettingsViewModel model
    title: "Settings"
    width: 560
    fitHeight: body.implicitHeight + 40
    defaultButton: saveButton
    cancelButton: cancelButton

    ColumnLayout {
        id: body
        x: 20
        y: 20
        width: dialog.width - 40
        spacing: 16

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            StyledText { text: "Tenant"; font.weight: 600 }
            TextField {
                objectName: "TenantBox"
                Layout.fillWidth: true
                placeholderText: "Your home tenant"
                text: dialog.model.tenantId
                onTextEdited: dialog.model.tenantId = text
            }
            StyledText {
                Layout.fillWidth: true
                flags: Theme.Muted
                wrapMode: Text.Wrap
                text: "Tenant id to search for vaults. Leave empty for your home tenant."
            }
        }
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            StyledText { text: "Rules file"; font.weight: 600 }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                TextField {
                    objectName: "RulesBox"
                    Layout.fillWidth: true
                    placeholderText: "None"
                    text: dialog.model.rulesFile
                    onTextEdited: dialog.model.rulesFile = text
                }
                Button {
                    objectName: "BrowseButton"
                    text: "Browse..."
                    onClicked: dialog.model.browseCommand.execute()
                }
            }
            StyledText {
                Layout.fillWidth: true
                flags: Theme.Muted
                wrapMode: Text.Wrap
                text: "A vintrell.json file. New values are checked against it before saving."
            }
        }
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            StyledText { text: "Theme"; font.weight: 600 }
            ComboBox {
                objectName: "ThemeBox"
                Layout.minimumWidth: 200
                model: dialog.model.themeNames
                currentIndex: dialog.model.themeIndex
                onActivated: dialog.model.themeIndex = currentIndex
            }
            StyledText {
                Layout.fillWidth: true
                flags: Theme.Muted
                wrapMode: Text.Wrap
                text: "System follows your computer's light or dark setting."
            }
        }
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            CheckBox {
                objectName: "AzureCliBox"
                text: "Use az login"
                checked: dialog.model.useAzureCli
                onToggled: dialog.model.useAzureCli = checked
            }
            StyledText {
                Layout.fillWidth: true
                flags: Theme.Muted
                wrapMode: Text.Wrap
                text: "Sign in through your existing az login instead of the browser."
            }
        }
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            CheckBox {
                objectName: "DiagnosticsBox"
                text: "Write a diagnostics log"
                checked: dialog.model.diagnostics
                onToggled: dialog.model.diagnostics = checked
            }
            StyledText {
                Layout.fillWidth: true
                flags: Theme.Muted
                wrapMode: Text.Wrap
                text: "A debug log of what Vintrell does, for finding out why something went wrong. Passwords, connection strings, tokens and your data are never written. The last ten logs, and any crash reports, are kept in the logs folder."
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                StyledText {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    text: dialog.model.logsFolder
                    ToolTip.visible: logsHover.hovered
                    ToolTip.text: dialog.model.logsFolder
                    HoverHandler { id: logsHover }
                }
                Button {
                    objectName: "OpenLogsButton"
                    text: "Open logs folder"
                    onClicked: dialog.model.openLogsCommand.execute()
                }
            }
        }
        StyledText {
            objectName: "ErrorText"
            Layout.fillWidth: true
            flags: Theme.Error
            visible: dialog.model.hasError
            text: dialog.model.error
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            Button {
                id: saveButton
                objectName: "SaveButton"
                text: "Save"
                highlighted: true
                onClicked: dialog.model.saveCommand.execute()
            }
            Button {
                id: cancelButton
                objectName: "CancelButton"
                text: "Cancel"
                onClicked: dialog.host.finish(false)
            }
        }
    }
}
