import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Vintrell.Desktop

// One cell of the preview grid: a header's name in semi-bold, or a value (italic and faded when
// it is NULL), cut with an ellipsis, its whole text as the tool tip when it is cut. Only its right and bottom
// rules are drawn, so neighbouring cells share one line.
Item {
    id: cell
    property string text
    property bool header: false
    property bool isNull: false

    implicitHeight: label.implicitHeight + 6

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Universal.baseLowColor
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Universal.baseLowColor
    }
    StyledText {
        id: label
        objectName: "CellText"
        x: 6
        y: 3
        width: cell.width - 12
        elide: Text.ElideRight
        font.pixelSize: cell.header ? 14 : 12
        font.weight: cell.header ? Font.DemiBold : Font.Normal
        font.italic: cell.isNull
        opacity: cell.isNull ? 0.6 : 1
        // Values show their characters as they are: the font's contextual alternates would
        // draw the "x" of "4x4" as a multiplication sign.
        font.preferShaping: false
        text: cell.text
    }
    HoverHandler { id: hover }
    PlainToolTip { text: cell.text; shown: hover.hovered && label.truncated }
}
