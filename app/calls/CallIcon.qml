import QtQuick
import QtQuick.Controls.impl

// One of the call views' line icons, tinted.
IconImage {
    property string glyph
    property real size: 24

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: glyph === "" ? "" : "qrc:/qt/qml/Parlohaus/Calls/icons/" + glyph + ".svg"
}
