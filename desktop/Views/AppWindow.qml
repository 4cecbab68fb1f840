import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Vintrell.Desktop

// The base of every window: its Universal theme follows Theme, so a saved theme reaches all open
// windows at once.
ApplicationWindow {
    Universal.theme: Theme.universalTheme
}
