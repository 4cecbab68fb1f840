import QtQuick
import QtQuick.Controls
import Vintrell.Desktop

// Stands in for the fill editor's confirmation window: Fill marks the choices accepted and
// closes, Cancel closes without marking.
DialogWindow {
    id: dialog
    required property QtObject model
    title: "Fill"
    width: 300
    height: 80
    cancelButton: cancelButton

    Row {
        x: 20
        y: 20
        spacing: 10
        Button {
            objectName: "FillButton"
            text: "Fill"
            onClicked: { dialog.model.accepted = true; dialog.host.finish(true) }
        }
        Button {
            id: cancelButton
            objectName: "CancelButton"
            text: "Cancel"
            onClicked: dialog.host.finish(false)
        }
    }
}
