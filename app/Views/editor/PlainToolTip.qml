import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A tool tip whose text is always plain: the shared attached tool tip shows rich text, and these
// show names and values from the database.
ToolTip {
    id: tip
    property bool shown: false

    visible: tip.shown && tip.text.length > 0
    delay: 600
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: Universal.foreground
    }
}
