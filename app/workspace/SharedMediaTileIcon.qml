import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// A grey rounded tile with the icon in the middle.
Rectangle {
    id: tile

    property string glyph

    radius: 12
    color: Tones.field

    WorkspaceIcon {
        anchors.centerIn: parent
        glyph: tile.glyph
        size: 28
        color: Tones.muted
    }
}
