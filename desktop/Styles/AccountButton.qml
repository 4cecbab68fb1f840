import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts

// The circular account button of the header, 34 across.
RoundButton {
    implicitWidth: 34
    implicitHeight: 34
    radius: 17
    padding: 0
    Layout.alignment: Qt.AlignVCenter
}
