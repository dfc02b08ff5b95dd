import QtQuick
import QtQuick.Controls.impl
import Parlohaus.Core
import Parlohaus.Support

// A rounded tile tinted with the brand and secondary colours, holding an icon.
Rectangle {
    id: tile

    property bool dark: Theme.dark
    property real size: 46
    property url iconSource: "icons/support.svg"
    readonly property color brand: SupportRules.brand(tile.dark)

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: Math.round(size * 0.3)
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop {
            position: 0
            color: SupportRules.tint(tile.brand, tile.dark ? 0.28 : 0.16)
        }
        GradientStop {
            position: 1
            color: SupportRules.tint(Theme.secondary, tile.dark ? 0.22 : 0.12)
        }
    }

    IconImage {
        anchors.centerIn: parent
        width: Math.round(tile.size * 0.5)
        height: width
        sourceSize.width: width
        sourceSize.height: height
        source: tile.iconSource
        color: tile.brand
    }
}
