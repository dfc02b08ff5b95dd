import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Stories

// "Story activity": who viewed one item of the member's own story and who
// reacted to it, in two tabs, each list loaded once per opening. A spinner
// while a list loads, its failure or "No viewers yet." in its place, else
// the rows. Over a dim of its own; a click outside or Escape closes it. Its
// texts are fixed English texts.
Popup {
    id: sheet
    objectName: "storyActivitySheet"

    property bool isDark: Theme.dark
    // Set by the viewer right after it made the sheet.
    property StoryActivityLists lists

    modal: true
    focus: true
    padding: 0
    anchors.centerIn: parent
    width: lists ? lists.cardWidth(parent ? parent.width : 494) : 460
    height: lists ? lists.cardHeight(parent ? parent.height : 640) : 560
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: isDark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    font.family: Theme.fontFamily
    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.46)
    }

    background: Rectangle {
        radius: 22
        color: Tones.canvas
        border.color: Tones.border
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 10
            spacing: 8

            Text {
                objectName: "storyActivityTitle"
                Layout.fillWidth: true
                text: "Story activity"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Tones.title
                font: Theme.titleMedium
            }
            ToolButton {
                id: closeButton
                objectName: "storyActivityClose"
                display: AbstractButton.IconOnly
                icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/close.svg"
                icon.width: 20
                icon.height: 20
                icon.color: Tones.muted
                Accessible.name: "Close"
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: "Close"
                onClicked: sheet.close()
            }
        }

        TabBar {
            id: tabs
            objectName: "storyActivityTabs"
            Layout.fillWidth: true
            Material.accent: Theme.brand
            background: Item {}

            TabButton {
                objectName: "storyViewersTab"
                text: sheet.lists ? sheet.lists.viewersLabel : ""
                Material.foreground: tabs.currentIndex === 0 ? Theme.brand : Tones.muted
            }
            TabButton {
                objectName: "storyReactionsTab"
                text: sheet.lists ? sheet.lists.reactionsLabel : ""
                Material.foreground: tabs.currentIndex === 1 ? Theme.brand : Tones.muted
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 14
            currentIndex: tabs.currentIndex

            StoryActivityListView {
                objectName: "storyViewersList"
                list: sheet.lists ? sheet.lists.viewers : null
            }
            StoryActivityListView {
                objectName: "storyReactionsList"
                list: sheet.lists ? sheet.lists.reactions : null
            }
        }
    }
}
