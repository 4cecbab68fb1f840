import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// The application's name, version, a note, and links to the web site and to support.
DialogWindow {
    id: dialog
    required property AboutViewModel model
    title: dialog.model.title
    width: 480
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
            objectName: "NameText"
            Layout.fillWidth: true
            flags: Theme.Heading
            text: dialog.model.name
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "VersionText"
            flags: Theme.Muted
            text: dialog.model.versionText
        }
        StyledText {
            objectName: "NoteText"
            Layout.fillWidth: true
            text: dialog.model.note
            wrapMode: Text.Wrap
        }
        GridLayout {
            columns: 2
            columnSpacing: 12
            StyledText {
                flags: Theme.Muted
                text: "Website"
                Layout.alignment: Qt.AlignVCenter
            }
            LinkButton {
                objectName: "WebsiteLink"
                text: dialog.model.websiteAddress
                onClicked: dialog.model.openWebsite.execute()
            }
            StyledText {
                flags: Theme.Muted
                text: "Support"
                Layout.alignment: Qt.AlignVCenter
            }
            LinkButton {
                objectName: "SupportLink"
                text: dialog.model.supportAddress
                onClicked: dialog.model.openSupport.execute()
            }
        }
        Button {
            id: closeButton
            objectName: "CloseButton"
            text: "Close"
            highlighted: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 5
            bottomPadding: 5
            Layout.alignment: Qt.AlignRight
            onClicked: dialog.host.finish(true)
        }
    }
}
