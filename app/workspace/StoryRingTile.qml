import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// One story in the strip: the author's avatar in a ring that is bright while
// the member has items of it to see. Reads only its row's roles.
AbstractButton {
    id: tile

    required property int index
    required property string displayName
    required property string avatarUrl
    required property bool own
    required property bool unviewed

    readonly property string label: I18n.languageCode, WorkspaceRules.storyTileLabel(own, displayName)
    readonly property bool bright: WorkspaceRules.storyRingBright(own, unviewed)

    objectName: "storyTile-" + index
    width: 64
    height: 86
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    GradientRing {
        id: ring
        objectName: "storyRing"
        anchors.horizontalCenter: parent.horizontalCenter
        startColor: tile.bright ? "#FF4FA3" : WorkspaceRules.withAlpha(Tones.muted, 0.40)
        endColor: tile.bright ? "#7C4DFF" : WorkspaceRules.withAlpha(Tones.muted, 0.18)

        Rectangle {
            anchors.centerIn: parent
            width: 56
            height: 56
            radius: 28
            color: Tones.canvas
        }
        AppAvatar {
            anchors.centerIn: parent
            size: 52
            name: tile.displayName
            color: ViewRules.avatarColorFor(tile.displayName)
            pictureUrl: tile.avatarUrl
        }
    }

    Text {
        objectName: "storyLabel"
        anchors.top: ring.bottom
        anchors.topMargin: 2
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        // Two lines fit below the ring within the strip's 86 px.
        lineHeight: 0.85
        text: tile.label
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
