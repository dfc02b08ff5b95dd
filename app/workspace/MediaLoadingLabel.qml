import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// The place of a picture or video that is loading or could not load: a box
// faintly filled with the colour, with the label in the middle.
Rectangle {
    id: box
    objectName: "mediaLoadingLabel"

    property string label
    property color tint: Tones.muted

    implicitWidth: 260
    implicitHeight: 168
    radius: 12
    color: WorkspaceRules.withAlpha(box.tint, 0.12)

    Text {
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        text: box.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: box.tint
        font: Theme.bodyMedium
    }
}
