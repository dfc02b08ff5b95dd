import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Parlohaus.Core
import Parlohaus.Workspace

// One social link: a 40 by 40 tile in the platform's colour with its icon;
// the label shows as a tooltip; a tap opens the address (http and https only).
AbstractButton {
    id: button
    objectName: "socialLinkButton"

    // {url, label, icon, color} (an empty colour: the brand colour).
    required property var link
    readonly property color brandColor: link.color !== "" ? link.color : Theme.brand

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    Accessible.name: link.label
    ToolTip.visible: hovered
    ToolTip.delay: 450
    ToolTip.text: link.label

    background: Rectangle {
        radius: 10
        color: WorkspaceRules.withAlpha(button.brandColor, button.hovered ? 0.18 : 0.1)
        border.width: 1
        border.color: WorkspaceRules.withAlpha(button.brandColor, 0.35)
    }
    contentItem: Item {
        IconImage {
            anchors.centerIn: parent
            width: 20
            height: 20
            sourceSize.width: 20
            sourceSize.height: 20
            source: button.link.icon
            color: button.brandColor
        }
    }
    onClicked: ExternalUrls.open(link.url)
}
