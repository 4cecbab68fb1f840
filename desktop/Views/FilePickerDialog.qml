import QtQuick
import QtQuick.Dialogs

// The shared file picker; FilePicker sets it up, opens it and awaits its answer.
FileDialog {
    property bool saving: false
    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
}
