import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Vintrell.Desktop

// A button that holds only an icon (14 by 14). Give it a tool tip for its meaning.
Button {
    id: button
    property string iconName

    padding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Icon {
        name: button.iconName
        width: 14
        height: 14
        implicitWidth: 14
        implicitHeight: 14
        color: Universal.foreground
    }
}
