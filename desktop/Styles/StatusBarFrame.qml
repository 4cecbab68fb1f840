import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The status bar's frame: chrome background, a thin line above, at least 28 high. Set
// `contentItem`; small buttons inside use SmallToolButton.
Control {
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 3
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)

    background: Rectangle {
        color: Universal.chromeMediumLowColor
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Universal.baseLowColor
        }
    }
}
