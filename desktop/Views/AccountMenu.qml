import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtQuick.Shapes
import Vintrell.Desktop

// The account button of the header and its drop-down menu, over an AccountViewModel (`model`).
// "Settings..." raises `settingsClick`; the hosting window opens the settings.
Item {
    id: root

    required property AccountViewModel model
    property alias menuOpen: menu.visible
    signal settingsClick()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    AccountButton {
        id: button
        objectName: "accountButton"
        anchors.fill: parent
        highlighted: root.model.isSignedIn
        Accessible.name: "Account"
        ToolTip.text: root.model.accountText
        ToolTip.visible: hovered
        onClicked: menu.open()

        contentItem: Item {
            Shape {
                anchors.centerIn: parent
                width: 24
                height: 24
                scale: 16 / 24
                ShapePath {
                    fillColor: "transparent"
                    strokeColor: button.highlighted ? Universal.chromeWhiteColor : Universal.foreground
                    strokeWidth: 2
                    capStyle: ShapePath.RoundCap
                    PathAngleArc { centerX: 12; centerY: 7; radiusX: 4.5; radiusY: 4.5; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    fillColor: "transparent"
                    strokeColor: button.highlighted ? Universal.chromeWhiteColor : Universal.foreground
                    strokeWidth: 2
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    startX: 3; startY: 21
                    PathQuad { x: 21; y: 21; controlX: 12; controlY: 7 }
                }
            }
        }
    }

    Menu {
        id: menu
        objectName: "accountMenu"
        y: button.height
        x: button.width - width
        width: 320

        MenuItem {
            objectName: "accountItem"
            enabled: false
            visible: root.model.isSignedIn
            height: visible ? implicitHeight : 0
            contentItem: ColumnLayout {
                spacing: 2
                StyledText {
                    text: root.model.accountText
                    font.weight: Font.DemiBold
                }
                StyledText {
                    text: root.model.tenantText
                    visible: root.model.tenantText.length > 0
                    font.pixelSize: 12
                }
            }
        }
        MenuSeparator {
            visible: root.model.isSignedIn
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            text: "Sign in"
            visible: !root.model.isSignedIn
            height: visible ? implicitHeight : 0
            enabled: root.model.signInCommand.canRun
            onTriggered: root.model.signInCommand.execute()
        }
        MenuItem {
            text: "Cancel sign in"
            visible: root.model.isBusy
            height: visible ? implicitHeight : 0
            onTriggered: root.model.signInCancelCommand.execute()
        }
        MenuItem {
            objectName: "settingsItem"
            text: "Settings..."
            onTriggered: root.settingsClick()
        }
        MenuItem {
            text: "Sign out"
            visible: root.model.isSignedIn
            height: visible ? implicitHeight : 0
            enabled: root.model.signOutCommand.canRun
            onTriggered: root.model.signOutCommand.execute()
        }
    }
}
