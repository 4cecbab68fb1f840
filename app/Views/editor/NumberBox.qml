import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Vintrell.Desktop

// A whole-number box that may be empty: `value` is a number or null. It shows the value in the
// user's locale (with digit groups when `grouped`), steps with the arrow keys (and the spinner
// buttons when `spinner`), and reports a typed value through `edited` when it loses focus or on
// Enter: empty text is no value, text that reads as no number keeps the value, a number is held
// within `minimum` and `maximum` (`NumberText` decides all three). Then it shows the value the
// view model kept, even when that did not change.
TextField {
    id: box
    property var value: null
    property real minimum: 0
    property real maximum: 2147483647
    property real step: 1
    property bool grouped: false
    property bool spinner: false
    signal edited(var value)

    text: NumberText.format(box.value, box.grouped)
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    validator: RegularExpressionValidator { regularExpression: /[0-9\s.,']*/ }
    rightPadding: box.spinner ? spinnerColumn.width + 6 : leftPadding
    onEditingFinished: {
        box.edited(NumberText.parse(box.text, box.value, box.minimum, box.maximum))
        box.text = Qt.binding(() => NumberText.format(box.value, box.grouped))
    }
    Keys.onUpPressed: box.edited(NumberText.step(box.value, box.step, box.minimum, box.maximum))
    Keys.onDownPressed: box.edited(NumberText.step(box.value, -box.step, box.minimum, box.maximum))

    Column {
        id: spinnerColumn
        visible: box.spinner
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: [1, -1]
            delegate: AbstractButton {
                id: stepButton
                required property int modelData
                objectName: stepButton.modelData > 0 ? "StepUp" : "StepDown"
                width: 18
                // The linter of this Qt version does not follow the view's ids into a delegate.
                height: (box.height - 6) / 2 // qmllint disable unqualified
                focusPolicy: Qt.NoFocus
                enabled: box.enabled // qmllint disable unqualified
                onClicked: box.edited(NumberText.step(box.value, stepButton.modelData * box.step, box.minimum, box.maximum)) // qmllint disable unqualified
                contentItem: Label {
                    text: stepButton.modelData > 0 ? "\u25B4" : "\u25BE"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 10
                }
            }
        }
    }
}
