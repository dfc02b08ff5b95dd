import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Workspace

// The place of a video that is still loading: a box faintly filled with the
// colour, "Loading video..." and, once the size is known, the download's
// progress below it.
Rectangle {
    id: box
    objectName: "videoLoadingBox"

    property string label
    property color tint: Tones.muted
    // 0..1, or below 0 while unknown.
    property real progress: -1

    implicitWidth: 320
    implicitHeight: 180
    radius: 12
    color: WorkspaceRules.withAlpha(box.tint, 0.12)

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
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
            objectName: "videoDownloadProgress"
            width: parent.width
            indeterminate: box.progress < 0
            value: Math.max(0, box.progress)
            Material.accent: box.tint
        }
    }
}
