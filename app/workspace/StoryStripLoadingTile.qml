import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// A placeholder tile while the first stories load.
Item {
    objectName: "storyLoadingTile"
    width: 64
    height: 86

    Rectangle {
        id: circle
        anchors.horizontalCenter: parent.horizontalCenter
        width: 60
        height: 60
        radius: 30
        color: WorkspaceRules.withAlpha(Tones.muted, 0.16)
    }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: circle.bottom
        anchors.topMargin: 8
        width: 40
        height: 8
        radius: 4
        color: WorkspaceRules.withAlpha(Tones.muted, 0.16)
    }
}
