import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Vintrell.Desktop

// A text block of the shared look. `flags` combines Theme.Heading, Muted, Error, Column and
// Value; outside text is always shown as plain text.
Label {
    property int flags: 0

    textFormat: Text.PlainText
    color: Theme.textColor(flags, Universal.foreground, Universal.baseMediumColor, Theme.errorColor)
    font.pixelSize: Theme.textPixelSize(flags, 14)
    font.weight: Theme.textWeight(flags)
    font.family: Theme.textFamily(flags, Application.font.family)
    wrapMode: Theme.textWrap(flags, Text.NoWrap)
}
