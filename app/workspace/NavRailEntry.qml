import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// One section of the rail: its icon, its label (expanded) or tooltip
// (compact), and the unread badge on "chats".
AbstractButton {
    id: entry

    required property int index
    required property var modelData
    property bool selected: false
    property bool compact: false
    property string badgeText

    readonly property string label: I18n.languageCode, qsTr(modelData.key)

    objectName: "navEntry-" + modelData.key
    height: 48
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.name: label
    ToolTip.visible: compact && hovered
    ToolTip.delay: Theme.tooltipDelay
    ToolTip.text: label

    background: Rectangle {
        radius: 12
        color: entry.selected ? Theme.brandTint : entry.hovered ? Theme.hoverTint : "transparent"
        border.width: entry.visualFocus ? 2 : 0
        border.color: Theme.brand

        Behavior on color {
            ColorAnimation {
                duration: 180
            }
        }
    }

    // The icon's place: the whole entry when compact, else its start.
    Item {
        id: iconSlot
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: entry.compact ? entry.width : 50

        WorkspaceIcon {
            id: icon
            glyph: entry.modelData.icon
            color: entry.selected ? Theme.brand : Tones.muted
            size: 22
            anchors.centerIn: parent
        }

        // Over the icon's upper end corner (mirrored with the layout).
        NavBadge {
            visible: entry.compact && text !== ""
            text: entry.badgeText
            anchors.left: icon.right
            anchors.leftMargin: -9
            anchors.bottom: icon.top
            anchors.bottomMargin: -8
        }
    }

    Text {
        objectName: "navEntryLabel"
        visible: !entry.compact
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: iconSlot.right
        anchors.leftMargin: 0
        anchors.right: expandedBadge.visible ? expandedBadge.left : parent.right
        anchors.rightMargin: 10
        text: entry.label
        textFormat: Text.PlainText
        // A long label ("Βοήθεια και υποστήριξη") takes a second line.
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 2
        lineHeight: 0.9
        color: entry.selected ? Theme.brand : Tones.title
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: entry.selected ? Font.DemiBold : Font.Medium
    }

    NavBadge {
        id: expandedBadge
        visible: !entry.compact && text !== ""
        text: entry.badgeText
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 12
    }
}
