import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// The member's own tile, first in the strip: adds a story.
AbstractButton {
    id: tile
    objectName: "ownStoryTile"

    property string userName
    property string pictureUrl
    property bool hasMyStory: false
    property bool dark: Theme.dark

    readonly property string avatarName: I18n.languageCode, WorkspaceRules.ownStoryName(userName)

    width: 64
    height: 86
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label.text

    GradientRing {
        id: ring
        objectName: "ownStoryRing"
        anchors.horizontalCenter: parent.horizontalCenter
        startColor: tile.hasMyStory ? "#22C55E" : Theme.brand
        endColor: tile.hasMyStory ? "#7C4DFF" : WorkspaceRules.withAlpha(Theme.brand, 0.56)
        opacity: tile.enabled ? 1 : 0.6

        Rectangle {
            anchors.centerIn: parent
            width: 56
            height: 56
            radius: 28
            color: Tones.canvas
        }
        AppAvatar {
            objectName: "ownStoryAvatar"
            anchors.centerIn: parent
            size: 52
            name: tile.avatarName
            color: ViewRules.avatarColorFor(tile.avatarName)
            pictureUrl: tile.pictureUrl
        }

        Rectangle {
            objectName: "addStoryBadge"
            width: 20
            height: 20
            radius: 10
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            border.color: Tones.canvas
            border.width: 2
            gradient: AccentGradient {
                dark: tile.dark
            }

            WorkspaceIcon {
                anchors.centerIn: parent
                glyph: "plus"
                size: 12
                color: "white"
            }
        }
    }

    Text {
        id: label
        objectName: "ownStoryLabel"
        anchors.top: ring.bottom
        anchors.topMargin: 2
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        // Two lines fit below the ring within the strip's 86 px.
        lineHeight: 0.85
        text: I18n.languageCode, qsTr("add_story")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: Tones.muted
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }


    background: Rectangle {
        radius: 12
        color: tile.visualFocus ? Theme.focusTint : "transparent"
    }
}
