import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Workspace

// The place of a picture or video that is loading or could not load: a box
// faintly filled with the colour, with the label in the middle and, for a
// download that shows its progress, a bar below it.
Rectangle {
    id: box
    objectName: "mediaLoadingLabel"

    property string label
    property color tint: Tones.muted
    // Whether the bar shows; it runs without end while `progress` is below 0
    // (the size is not known yet), else over 0..1.
    property bool showsProgress: false
    property real progress: -1

    implicitWidth: 260
    implicitHeight: 168
    radius: 12
    color: WorkspaceRules.withAlpha(box.tint, 0.12)

    Column {
        anchors.centerIn: parent
        width: parent.width - (box.showsProgress ? 48 : 24)
        spacing: 10

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: box.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: box.tint
            font: Theme.bodyMedium
        }
        ProgressBar {
            objectName: "mediaLoadingProgress"
            width: parent.width
            visible: box.showsProgress
            indeterminate: box.progress < 0
            value: Math.max(0, box.progress)
            Material.accent: box.tint
        }
    }
}
