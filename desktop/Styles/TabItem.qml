import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A tab of any tab bar: text size 16, at least 40 high.
TabButton {
    font.pixelSize: 16
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    implicitHeight: Math.max(40, implicitContentHeight)
}
