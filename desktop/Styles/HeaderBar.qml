import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The main window's header bar: chrome background and a thin line below. Set `contentItem`.
Control {
    leftPadding: 4
    topPadding: 4
    rightPadding: 12
    bottomPadding: 5

    background: Rectangle {
        color: Universal.chromeMediumLowColor
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Universal.baseLowColor
        }
    }
}
