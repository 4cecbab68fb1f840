import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// A small label after a name. `kind` is one of Theme.Neutral, Warn, Differs, Source, Target,
// Failed; only the neutral tag follows the theme. In a layout it keeps 8 to its left.
Control {
    id: tag
    property string text
    property int kind: Theme.Neutral

    leftPadding: 6
    rightPadding: 6
    topPadding: 1
    bottomPadding: 1
    Layout.leftMargin: 8
    Layout.alignment: Qt.AlignVCenter

    background: Rectangle {
        radius: 8
        color: Theme.tagBackground(tag.kind, Universal.baseLowColor)
    }
    contentItem: Label {
        text: tag.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Theme.tagForeground(tag.kind, Universal.foreground)
    }
}
