import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts

// A link: a flat button without padding that shows its text in the accent colour, underlined.
Button {
    id: link
    flat: true
    padding: 0
    Layout.alignment: Qt.AlignVCenter
    background: Item {}
    contentItem: Label {
        text: link.text
        textFormat: Text.PlainText
        color: Universal.accent
        font.underline: link.hovered
    }
}
