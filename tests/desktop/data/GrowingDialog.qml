import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop

// A dialog whose content grows and shrinks with its model's `lines`, a count of lines shown
// between its heading and its button.
DialogWindow {
    id: dialog
    required property QtObject model
    title: "Growing"
    width: 400
    fitHeight: body.implicitHeight + 40
    cancelButton: closeButton

    ColumnLayout {
        id: body
        x: 20
        y: 20
        width: dialog.width - 40
        spacing: 10

        StyledText {
            objectName: "Heading"
            flags: Theme.Heading
            text: "Heading"
        }
        Repeater {
            model: dialog.model.lines
            delegate: StyledText {
                required property int index
                objectName: "Line" + index
                text: "Line " + index
            }
        }
        Button {
            id: closeButton
            objectName: "CloseButton"
            text: "Close"
            Layout.alignment: Qt.AlignRight
            onClicked: dialog.host.finish(true)
        }
    }
}
