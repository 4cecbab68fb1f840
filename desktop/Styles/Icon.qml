import QtQuick
import QtQuick.Controls.Universal
import Vintrell.Desktop

import QtQuick.Shapes

// One of the six icons (Theme.iconNames()), filled with the foreground colour.
Shape {
    id: icon
    property string name
    property color color: Universal.foreground

    implicitWidth: 24
    implicitHeight: 24

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillColor: icon.color
        fillRule: Theme.iconFillRule(icon.name)
        scale: Qt.size(icon.width / 24, icon.height / 24)
        PathSvg { path: Theme.iconPath(icon.name) }
    }
}
