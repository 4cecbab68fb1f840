import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// The base of every dialog shown through DialogHost. `host` ends the dialog
// (host.finish(result)), `model` is its view model. Enter presses `defaultButton`, Escape
// `cancelButton`; the title bar's close gives the cancel result. Its size is fixed: give it a
// width and a height that follows the content.
AppWindow {
    id: dialog
    property QtObject host
    property QtObject model
    property Button defaultButton
    property Button cancelButton

    flags: Qt.Dialog
    modality: Qt.WindowModal
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.defaultButton !== null
        onActivated: dialog.defaultButton.clicked()
    }
    Shortcut {
        sequence: "Escape"
        enabled: dialog.cancelButton !== null
        onActivated: dialog.cancelButton.clicked()
    }
}
