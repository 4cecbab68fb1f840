import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A narrow fixed-width button, 58 wide, its text centred.
Button {
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    implicitWidth: 58
}
