import QtQuick
import QtQuick.Controls.impl

// One of the settings page's line icons, tinted.
IconImage {
    property string glyph
    property real size: 20

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: glyph === "" ? "" : "qrc:/qt/qml/Parlohaus/Settings/icons/" + glyph + ".svg"
}
