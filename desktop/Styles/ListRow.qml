import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// One row of a list: a line below, and the chrome colour while the pointer is over it. The
// transparent background makes the whole row react to the pointer.
Control {
    id: row
    hoverEnabled: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 7

    background: Rectangle {
        color: row.hovered ? Universal.chromeMediumLowColor : "#00FFFFFF"
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Universal.baseLowColor
        }
    }
}
