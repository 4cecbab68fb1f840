import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Vintrell.Desktop

// Every style component of the shared look once, for the style tests and the screenshot.
AppWindow {
    width: 560
    height: 520
    title: "Styles"

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        HeaderBar {
            objectName: "header"
            Layout.fillWidth: true
            contentItem: RowLayout {
                StyledText { text: "Header bar"; Layout.fillWidth: true }
                IconButton { iconName: "IconSettings" }
                AccountButton { text: "VA" }
            }
        }
        ColumnLayout {
            Layout.margins: 12
            spacing: 6
            StyledText { objectName: "heading"; flags: Theme.Heading; text: "Heading" }
            StyledText { objectName: "plain"; text: "Plain text" }
            StyledText { objectName: "muted"; flags: Theme.Muted; text: "Muted hint" }
            StyledText { objectName: "error"; flags: Theme.Error; text: "Error text" }
            StyledText { objectName: "column"; flags: Theme.Column; text: "COLUMN" }
            StyledText { objectName: "mutedValue"; flags: Theme.Muted | Theme.Value; text: "nvarchar(50)" }
            RowLayout {
                StyledText { text: "Tags" }
                Tag { objectName: "neutral"; text: "neutral" }
                Tag { objectName: "warn"; kind: Theme.Warn; text: "warn" }
                Tag { objectName: "differs"; kind: Theme.Differs; text: "differs" }
                Tag { objectName: "source"; kind: Theme.Source; text: "source" }
                Tag { objectName: "target"; kind: Theme.Target; text: "target" }
                Tag { objectName: "failed"; kind: Theme.Failed; text: "failed" }
            }
            Card {
                objectName: "card"
                Layout.fillWidth: true
                contentItem: RowLayout {
                    Icon { name: "IconAssistant" }
                    Icon { name: "IconCopy" }
                    Icon { name: "IconClear" }
                    Icon { name: "IconSettings" }
                    Icon { name: "IconPopOut" }
                    Icon { name: "IconDock" }
                }
            }
            ListRow {
                objectName: "row"
                Layout.fillWidth: true
                contentItem: StyledText { text: "A list row" }
            }
            TabBar {
                TabItem { objectName: "tab"; text: "Tables" }
                TabItem { text: "Script" }
            }
            RowLayout {
                Button { text: "Accent"; highlighted: true }
                SmallButton { text: "Small" }
                LinkButton { text: "A link" }
            }
        }
        Item { Layout.fillHeight: true }
        StatusBarFrame {
            objectName: "status"
            Layout.fillWidth: true
            contentItem: RowLayout {
                StyledText { text: "Ready."; Layout.fillWidth: true }
                SmallToolButton { text: "Assistant"; checkable: true }
            }
        }
    }
}
