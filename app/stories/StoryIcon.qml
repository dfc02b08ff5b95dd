import QtQuick
import QtQuick.Controls.impl

// One of the stories' line icons, tinted.
IconImage {
    id: icon

    property string glyph
    property real size: 20

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: glyph === "" ? "" : "qrc:/qt/qml/Parlohaus/Stories/icons/" + glyph + ".svg"
}
