import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop
import Vintrell.App

// The card of the database the fill adds rows to: its name and where it is. A double-click runs
// `changeDatabase` when there is one and it can run.
Control {
    id: card
    // Null for a moment while the page is made and handed its editor.
    required property FillViewModel model
    // The change-database command of the main window's model, or null elsewhere.
    property AsyncCommand changeDatabase: null

    objectName: "DatabaseCard"
    leftPadding: 16
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true
    background: Rectangle {
        radius: 4
        color: Universal.chromeMediumLowColor
        Rectangle {
            width: 4
            height: parent.height
            radius: 2
            color: "#D9A300"
        }
    }
    contentItem: cardBody

    ColumnLayout {
        id: cardBody
        spacing: 1
        StyledText {
            flags: Theme.Column
            text: "DATABASE"
        }
        StyledText {
            objectName: "DatabaseTitle"
            Layout.fillWidth: true
            font.pixelSize: 16
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            text: card.model ? card.model.title : ""
        }
        StyledText {
            id: detailText
            objectName: "DatabaseDetail"
            Layout.fillWidth: true
            flags: Theme.Muted
            font.pixelSize: 12
            elide: Text.ElideRight
            text: card.model ? card.model.detail : ""
            HoverHandler { id: detailHover }
            PlainToolTip { id: detailTip; text: detailText.text; shown: detailHover.hovered && detailText.truncated }
        }
    }
    PlainToolTip {
        text: "The database the fill adds rows to. Double-click to pick another."
        shown: card.hovered && !detailTip.shown
    }
    MouseArea {
        objectName: "DatabaseCardArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        propagateComposedEvents: true
        enabled: card.changeDatabase ? card.changeDatabase.canRun === true : false
        onDoubleClicked: card.changeDatabase.execute()
    }
}
