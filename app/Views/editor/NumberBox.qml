import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// A whole-number box that may be empty: `value` is a number or null. It shows the value in the
// user's locale (with digit groups when `grouped`), steps with the arrow keys (and the spinner
// buttons when `spinner`), and reports a typed value through `edited` when it loses focus or on
// Enter; the view model holds the value within its limits.
TextField {
    id: box
    property var value: null
    property real minimum: 0
    property real maximum: 2147483647
    property real step: 1
    property bool grouped: false
    property bool spinner: false
    signal edited(var value)

    function shown(number) {
        return number === null || number === undefined ? "" : Number(number).toLocaleString(Qt.locale(), "f", 0)
    }
    function typed() {
        const bare = box.text.trim()
        if (bare.length === 0)
            return null
        const number = Number.fromLocaleString(Qt.locale(), bare)
        return isNaN(number) ? box.value : number
    }
    function stepBy(count) {
        const from = box.value === null || box.value === undefined ? box.minimum : Number(box.value)
        box.edited(Math.min(box.maximum, Math.max(box.minimum, from + count * box.step)))
    }

    text: box.grouped ? box.shown(box.value) : (box.value === null || box.value === undefined ? "" : String(Math.round(box.value)))
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    validator: RegularExpressionValidator { regularExpression: /[0-9\s.,']*/ }
    rightPadding: box.spinner ? spinnerColumn.width + 6 : leftPadding
    onEditingFinished: box.edited(box.typed())
    Keys.onUpPressed: box.stepBy(1)
    Keys.onDownPressed: box.stepBy(-1)

    Column {
        id: spinnerColumn
        visible: box.spinner
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: [1, -1]
            delegate: AbstractButton {
                required property int modelData
                objectName: modelData > 0 ? "StepUp" : "StepDown"
                width: 18
                height: (box.height - 6) / 2
                focusPolicy: Qt.NoFocus
                enabled: box.enabled
                onClicked: box.stepBy(modelData)
                contentItem: Label {
                    text: modelData > 0 ? "\u25B4" : "\u25BE"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 10
                }
            }
        }
    }
}
