import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A framed panel. Set `contentItem`.
Control {
    padding: 16

    background: Rectangle {
        color: "transparent"
        border.color: Universal.baseLowColor
        border.width: 1
        radius: 6
    }
}
