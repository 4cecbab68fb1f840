import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A small tool button of the status bar (also checkable, as a toggle).
Button {
    leftPadding: 8
    rightPadding: 8
    topPadding: 1
    bottomPadding: 1
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font.pixelSize: 12
}
