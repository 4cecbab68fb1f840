import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The fill's options: the seed, the language and the three switches. Each edit goes straight to
// the editor, which saves and plans again.
Flow {
    id: row
    // Null for a moment while the page is made and handed its editor.
    required property FillOptionsViewModel options

    objectName: "OptionRow"
    spacing: 0

    RowLayout {
        spacing: 8
        height: implicitHeight + 6
        StyledText { text: "Seed"; Layout.alignment: Qt.AlignVCenter }
        NumberBox {
            id: seedBox
            objectName: "SeedBox"
            Layout.preferredWidth: 130
            value: row.options ? row.options.seed : null
            minimum: 0
            maximum: 2147483647
            step: 1
            spinner: true
            onEdited: value => row.options.seed = value
            PlainToolTip {
                text: "The number every random choice starts from. The same seed makes the same rows."
                shown: seedBox.hovered
            }
        }
        Item { width: 12; height: 1 }
    }
    RowLayout {
        spacing: 8
        height: implicitHeight + 6
        StyledText { text: "Language"; Layout.alignment: Qt.AlignVCenter }
        ComboBox {
            id: languageList
            objectName: "LanguageList"
            Layout.preferredWidth: 200
            model: row.options ? row.options.locales : []
            textRole: "label"
            currentIndex: row.options ? row.options.selectedLocaleIndex : -1
            onActivated: index => row.options.selectedLocaleIndex = index
            delegate: ItemDelegate {
                id: language
                required property var modelData
                required property int index
                // The linter of this Qt version does not follow the view's ids into a delegate.
                width: languageList.width // qmllint disable unqualified
                highlighted: languageList.highlightedIndex === language.index // qmllint disable unqualified
                contentItem: StyledText { text: language.modelData.label }
            }
            PlainToolTip {
                text: "The language names, addresses and phone numbers are made in"
                shown: languageList.hovered
            }
        }
        Item { width: 12; height: 1 }
    }
    CheckBox {
        id: emptyFirstBox
        objectName: "EmptyFirstBox"
        text: "Empty tables first"
        rightPadding: 20
        checked: row.options ? row.options.emptyFirst : false
        onToggled: row.options.emptyFirst = emptyFirstBox.checked
        PlainToolTip { text: "Delete the tables' rows before filling them"; shown: emptyFirstBox.hovered }
    }
    CheckBox {
        id: fireTriggersBox
        objectName: "FireTriggersBox"
        text: "Let triggers fire"
        rightPadding: 20
        checked: row.options ? row.options.fireTriggers : false
        onToggled: row.options.fireTriggers = fireTriggersBox.checked
        PlainToolTip { text: "Let the tables' triggers fire as rows go in"; shown: fireTriggersBox.hovered }
    }
    CheckBox {
        id: checkConstraintsBox
        objectName: "CheckConstraintsBox"
        text: "Check constraints"
        checked: row.options ? row.options.checkConstraints : false
        onToggled: row.options.checkConstraints = checkConstraintsBox.checked
        PlainToolTip {
            text: "Check rows against check constraints and foreign keys as they go in. Off is faster, but SQL Server then stops trusting them."
            shown: checkConstraintsBox.hovered
        }
    }
}
